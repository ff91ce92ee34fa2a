#pragma once
// Writes a whole file so that it is on the disk when the call returns: the bytes go to a
// temporary file beside it, which is flushed to the disk and then renamed over `file`. On
// failure `file` is as it was and `error` says why.
#include <string>
#include <string_view>

namespace zavelle::platform::keyfile {

bool replaceFileDurably(const std::string& file, std::string_view bytes, std::string& error);

}  // namespace zavelle::platform::keyfile
