/*
 * Packs a payload, a kind and an expiry into a signed text token, and later checks such a token
 * and gives the payload back. sign() and open() both run mac() over the same three fields, so
 * changing what mac() feeds invalidates tokens already handed out. Expiry and payload travel
 * signed but not encrypted: whoever holds the token can read them.
 */
#include "auth/FormTokens.h"

#include <sodium.h>

#include <cstring>

namespace zavelle::server {

namespace {

std::string base64(const unsigned char* data, std::size_t size) {
    // The encoded length counts a closing zero, which the last resize drops: a 32-byte tag takes
    // 44 bytes here and ends as 43 characters.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                    '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(std::strlen(out.c_str()));
    return out;
}

bool unbase64(std::string_view text, std::string& out) {
    out.assign(text.size(), '\0');
    std::size_t size = 0;
    // With no end pointer passed, libsodium refuses text that has anything left over after the
    // base64.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &size, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return false;
    out.resize(size);
    return true;
}

void mac(const std::array<unsigned char, 32>& key, std::string_view kind, std::string_view expiry,
         std::string_view payload, unsigned char out[crypto_auth_hmacsha256_BYTES]) {
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, key.data(), key.size());
    auto feed = [&](std::string_view part) {
        crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(part.data()),
                                      part.size());
        // The newline marks where a part ends; without it "a" then "12" and "a1" then "2" would
        // give the same MAC.
        crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>("\n"), 1);
    };
    feed(kind);
    feed(expiry);
    feed(payload);
    crypto_auth_hmacsha256_final(&state, out);
}

}  // namespace

FormSigner::FormSigner(std::string_view secret) {
    crypto_generichash(key_.data(), key_.size(), reinterpret_cast<const unsigned char*>(secret.data()),
                       secret.size(), nullptr, 0);
}

std::string FormSigner::sign(std::string_view kind, std::int64_t expiresAt,
                             std::string_view payload) const {
    std::string expiry = std::to_string(expiresAt);
    unsigned char tag[crypto_auth_hmacsha256_BYTES];
    mac(key_, kind, expiry, payload, tag);
    return expiry + "." +
           base64(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) + "." +
           base64(tag, sizeof tag);
}

bool FormSigner::open(std::string_view token, std::string_view kind, std::int64_t now,
                      std::string& payload, std::int64_t& expiresAt) const {
    if (token.size() > kMaxFormToken) return false;
    std::size_t first = token.find('.');
    std::size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
    // 18 digits always fit a signed 64-bit integer, so std::stoll below cannot overflow.
    // "1700000000.aGk.MAC" gives first = 10 and second = 14.
    if (second == std::string_view::npos || first == 0 || first > 18) return false;
    std::string_view expiry = token.substr(0, first);
    for (char c : expiry)
        if (c < '0' || c > '9') return false;
    std::string body, tag;
    if (!unbase64(token.substr(first + 1, second - first - 1), body) ||
        !unbase64(token.substr(second + 1), tag) || tag.size() != crypto_auth_hmacsha256_BYTES)
        return false;
    unsigned char expected[crypto_auth_hmacsha256_BYTES];
    mac(key_, kind, expiry, body, expected);
    if (sodium_memcmp(expected, tag.data(), sizeof expected) != 0) return false;
    // Written before the comparison with `now`, so an expired token still changes expiresAt while
    // payload stays as it was.
    expiresAt = std::stoll(std::string(expiry));
    if (expiresAt <= now) return false;
    payload = std::move(body);
    return true;
}

}  // namespace zavelle::server
