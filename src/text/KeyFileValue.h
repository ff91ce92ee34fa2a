#pragma once
// The text form of one settings value in a key file, shared by every store of key files:
//   dword:0000002a       4 bytes, little-endian in memory (1 to 8 hexadecimal digits)
//   string:text          the text in UTF-8 (stored as Windows-1252 with its NUL)
//   hex:01,ab,ff         binary bytes
//   hex(N):...           any other type number N, or a string that is not one clean text
// Written with lower-case hexadecimal; read in either case.
#include <string>
#include <string_view>

#include "platform/SettingsBackend.h"

namespace zavelle::text {

// The value's text; `asString` when the text is a string value, which the key file must
// escape, else it is written as it stands.
std::string encodeKeyFileValue(const platform::StoredValue& value, bool& asString);

// False when the text is not one of the forms above; `out` is then unchanged.
bool decodeKeyFileValue(std::string_view text, platform::StoredValue& out);

}  // namespace zavelle::text
