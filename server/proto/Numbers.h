#pragma once
// Strict decimal numbers: an optional '-' and 1 to 18 digits, nothing else.
#include <cstdint>
#include <string_view>

namespace zavelle::server {

bool parseDecimal(std::string_view text, std::int64_t& out);
// Within the range of a signed or an unsigned 32-bit number.
bool parseInt32(std::string_view text, std::int32_t& out);
bool parseUint32(std::string_view text, std::uint32_t& out);

}  // namespace zavelle::server
