#pragma once
// Settings store of files: each key is one GLib key file under a root directory, by
// default $XDG_CONFIG_HOME/zavelle (~/.config/zavelle). The key path's names become
// directories and the last one the file: "SOFTWARE\ovuno\Zavelle" is
// <root>/SOFTWARE/ovuno/Zavelle.ini. Values sit in its [Values] group in the text forms of
// text/KeyFileValue.h.
// Every read reads the file afresh. Every write locks <file>.lock (so that programs sharing
// the folder never lose each other's values), reads the file, changes the one value and
// replaces the file atomically (a temporary file, flushed to disk, renamed over the old
// one), so a crash never leaves a half-written key; what a killed write left is removed
// at the next opening. A symbolic link is written through to its target; a read-only file
// is left as it is. A damaged file reads as empty; the next write first moves it aside to
// <file>.damaged (or .damaged.2, ... when that is taken).
#include <functional>
#include <memory>
#include <string>

#include "platform/SettingsBackend.h"

namespace zavelle::platform::posix {

class FileSettings : public SettingsBackend {
  public:
    explicit FileSettings(std::string root);
    ~FileSettings() override;

    // $XDG_CONFIG_HOME/zavelle when that variable holds an absolute path, else
    // $HOME/.config/zavelle.
    static std::string defaultRoot();

    std::unique_ptr<SettingsKey> openKey(std::string_view path) override;

    // The file that holds the key at `path` (empty for an invalid path).
    std::string fileFor(std::string_view path) const;
    const std::string& root() const { return root_; }

    // Where the warnings go, one line each without its line end; standard error unless
    // set (tests and fuzzing take them).
    using WarningSink = std::function<void(const std::string& line)>;
    void setWarningSink(WarningSink sink);

    struct Warnings;  // what the keys said, each once a run

  private:
    std::string root_;
    std::shared_ptr<Warnings> warnings_;
};

}  // namespace zavelle::platform::posix
