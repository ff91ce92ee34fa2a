#pragma once
// Signed tokens: what a form or a mailed link must bring back, carried in the token itself and
// signed with the server's key (HMAC-SHA-256), so that handing out a form stores nothing.
// A token is "EXPIRY.PAYLOAD.MAC" (PAYLOAD and MAC in unpadded URL-safe base64); the kind
// of form is part of what is signed, so a token of one kind is not taken for another.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zavelle::server {

class FormSigner {
  public:
    FormSigner() = default;
    // Any text of 32 characters or more; it is reduced to the 32-byte key.
    explicit FormSigner(std::string_view secret);

    std::string sign(std::string_view kind, std::int64_t expiresAt,
                     std::string_view payload) const;
    // True with the payload and expiry when the token is this signer's, for `kind`, and live
    // at `now`.
    bool open(std::string_view token, std::string_view kind, std::int64_t now,
              std::string& payload, std::int64_t& expiresAt) const;

  private:
    std::array<unsigned char, 32> key_{};
};

// The largest token open() looks at.
inline constexpr std::size_t kMaxFormToken = 4096;

}  // namespace zavelle::server
