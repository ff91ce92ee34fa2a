#pragma once
// The templates, texts and style sheet of server/pages, built into the program.
#include <string_view>

namespace zavelle::server {

// The file's bytes; empty when there is no such file.
std::string_view pageFile(std::string_view name);

}  // namespace zavelle::server
