#pragma once
// Windows-1252 <-> UTF-8. The program's texts are Windows-1252 bytes; the toolkit and the
// logs take UTF-8. The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 control characters of the same number, as Windows maps them,
// so that every byte string survives the round trip.
#include <string>
#include <string_view>

namespace zavelle::text {

char32_t cp1252ToUnicode(unsigned char byte);
// False when the character has no Windows-1252 byte.
bool unicodeToCp1252(char32_t ch, unsigned char& byte);

std::string cp1252ToUtf8(std::string_view bytes);
// Characters without a Windows-1252 byte and malformed UTF-8 (each bad byte) become
// `replacement`.
std::string utf8ToCp1252(std::string_view utf8, char replacement = '?');
// False on malformed UTF-8 or a character without a Windows-1252 byte; `out` is then
// unchanged.
bool utf8ToCp1252Strict(std::string_view utf8, std::string& out);
// Well-formed UTF-8: no stray or missing continuation byte, no overlong form, no surrogate,
// nothing beyond U+10FFFF.
bool isValidUtf8(std::string_view utf8);

}  // namespace zavelle::text
