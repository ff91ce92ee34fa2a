/*
 * Makes random tokens, derives the digest under which they are stored, and checks a text's shape.
 */
#include "auth/Tokens.h"

#include <sodium.h>

namespace zavelle::server {

namespace {

std::string hex(const unsigned char* data, std::size_t size) {
    // sodium_bin2hex also writes a closing zero: 32 bytes need 65 characters, and 64 remain after
    // pop_back().
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}

}  // namespace

std::string newToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return hex(bytes, sizeof bytes);
}

std::string tokenHash(std::string_view token) {
    unsigned char digest[32];
    // No key and no salt: the same token gives the same digest, so a row can be found by it.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    return hex(digest, sizeof digest);
}

bool looksLikeToken(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

}  // namespace zavelle::server
