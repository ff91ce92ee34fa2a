#pragma once
// The Cookie request header: "name=value; name2=value2".
#include <optional>
#include <string>
#include <string_view>

namespace zavelle::server {

// The first cookie of that name; values are taken as they are (the server's own cookies
// are hexadecimal).
std::optional<std::string> findCookie(std::string_view header, std::string_view name);

}  // namespace zavelle::server
