#pragma once
// Strict numbers of what clients send: decimal ones, and hexadecimal digits.
#include <cstdint>
#include <string_view>

namespace zavelle::server {

// An optional '-' and 1 to 18 digits, nothing else.
bool parseDecimal(std::string_view text, std::int64_t& out);
// Within the range of a signed or an unsigned 32-bit number.
bool parseInt32(std::string_view text, std::int32_t& out);
bool parseUint32(std::string_view text, std::uint32_t& out);

// 0 to 15 for 0-9, a-f and A-F; -1 for any other character.
int hexDigitValue(char c);

}  // namespace zavelle::server
