#pragma once
// E-mail addresses as the server accepts them: what a sign-up form, the game's dialogs and
// an SMTP envelope can all carry safely.
#include <string>
#include <string_view>

namespace zavelle::server {

// local@domain: at most 254 characters (local part at most 64), ASCII only; the local part of
// letters, digits and !#$%&'*+/=?^_`{|}~.- without leading, trailing or double dots; the
// domain of at least two dot-separated labels of letters, digits and inner hyphens.
bool isValidMailAddress(std::string_view address);

// The form addresses are compared in: the domain in lower case (the local part as given,
// also in lower case, as every common mail host treats it).
std::string mailAddressKey(std::string_view address);

// A display name when none is chosen: the part before "@", at most 16 characters.
std::string defaultDisplayName(std::string_view address);

// 1 to 24 characters of valid UTF-8 without control characters, not all blanks.
bool isValidDisplayName(std::string_view name);

// Well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool isValidUtf8(std::string_view text);
// Characters of well-formed UTF-8 text.
std::size_t utf8Length(std::string_view text);

}  // namespace zavelle::server
