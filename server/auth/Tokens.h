#pragma once
// Random one-time tokens (sessions, sign-up confirmations, password resets, send forms).
// The token travels to the user; the database keeps only its hash, so what is stored cannot
// be used.
#include <string>
#include <string_view>

namespace zavelle::server {

// 32 random bytes as 64 lower-case hexadecimal digits.
std::string newToken();
// BLAKE2b-256 of the token, hexadecimal.
std::string tokenHash(std::string_view token);
// 64 hexadecimal digits: the shape of a token (anything else is refused before a lookup).
bool looksLikeToken(std::string_view text);

}  // namespace zavelle::server
