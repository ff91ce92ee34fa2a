#pragma once
// Settings store of key files that needs nothing but the C++ library, for every platform:
// the same files as the Linux store (see platform/posix/FileSettings.h), read and written
// the same way. Each key is one file under a root directory; the key path's names become
// directories and the last one the file: "SOFTWARE\ovuno\Zavelle" is
// <root>/SOFTWARE/ovuno/Zavelle.ini. Values sit in its [Values] group as
//   name=dword:0000002A       4 bytes, little-endian in memory
//   name=string:text          the text in UTF-8 (stored as Windows-1252 with its NUL)
//   name=hex:01,ab,ff         binary bytes
//   name=hex(N):...           any other type number N, or a string that is not one clean text
// Every read reads the file afresh; every write replaces it atomically (a temporary file,
// flushed to disk, renamed over the old one), so a crash never leaves a half-written key.
// A damaged file reads as empty; the next write first moves it aside to <file>.damaged.
#include <memory>
#include <string>

#include "platform/SettingsBackend.h"

namespace zavelle::platform::keyfile {

class KeyFileSettings : public SettingsBackend {
  public:
    explicit KeyFileSettings(std::string root);

    std::unique_ptr<SettingsKey> openKey(std::string_view path) override;

    // The file that holds the key at `path` (empty for an invalid path).
    std::string fileFor(std::string_view path) const;
    const std::string& root() const { return root_; }

  private:
    std::string root_;
};

}  // namespace zavelle::platform::keyfile
