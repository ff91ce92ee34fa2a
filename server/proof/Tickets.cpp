/*
 * Joins seed, issue time and login hash with colons into a signed payload, and takes it apart
 * again when a proof brings the ticket back. ticketRefusal opens the ticket and fills in the
 * claim; ticketTimeRefusal needs that claim later, once the play time is known. Both answer with a
 * reason, or with an empty string when they have no objection.
 */
#include "proof/Tickets.h"

#include <charconv>

#include "auth/FormTokens.h"
#include "auth/Tokens.h"
#include "proto/MailAddress.h"

namespace zavelle::server {

namespace {

// from_chars stops quietly at the first character it cannot use, so the end is compared too: "12x"
// is refused rather than read as 12.
bool number(std::string_view text, auto& out) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, out);
    return error == std::errc() && at == end && !text.empty();
}

// No login stays an empty string instead of becoming the hash of one, because ticketRefusal takes
// an empty hash as bound to nobody.
std::string loginHashOf(std::string_view login) {
    return login.empty() ? std::string() : tokenHash(mailAddressKey(login));
}

}  // namespace

std::string issueTicket(const FormSigner& signer, std::uint32_t seed, std::int64_t now,
                        std::int64_t seconds, std::string_view login) {
    const std::string payload =
        std::to_string(seed) + ":" + std::to_string(now) + ":" + loginHashOf(login);
    return signer.sign(kTicketKind, now + seconds, payload);
}

bool openTicket(const FormSigner& signer, std::string_view ticket, TicketClaim& out) {
    std::string payload;
    std::int64_t expiresAt = 0;
    // The signature alone: whether it is still live is the registration's time to say.
    if (ticket.size() > replay::kMaxTicketLength ||
        !signer.open(ticket, kTicketKind, INT64_MIN, payload, expiresAt))
        return false;
    // "7:1000:" gives seed 7, issue time 1000 and an empty login hash.
    const std::size_t first = payload.find(':');
    const std::size_t second = payload.find(':', first == std::string::npos ? 0 : first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    TicketClaim claim;
    if (!number(std::string_view(payload).substr(0, first), claim.seed) ||
        !number(std::string_view(payload).substr(first + 1, second - first - 1), claim.issuedAt))
        return false;
    claim.loginHash = payload.substr(second + 1);
    claim.expiresAt = expiresAt;
    out = std::move(claim);
    return true;
}

std::string ticketRefusal(const FormSigner& signer, const replay::Proof::Reseed& reseed,
                          std::int64_t receivedAt, const std::string& memberEmail,
                          TicketClaim& claim) {
    if (!openTicket(signer, reseed.ticket, claim)) return "the ticket is not this server's";
    // The second of issue counts, the second of expiry does not: issued at 1000 for 60 seconds, a
    // ticket holds from 1000 to 1059.
    if (receivedAt < claim.issuedAt || receivedAt >= claim.expiresAt)
        return "the ticket had expired when the score was registered";
    if (!claim.loginHash.empty() && claim.loginHash != loginHashOf(memberEmail))
        return "the ticket is another member's";
    if (reseed.seed != claim.seed)
        return "the proof's seed " + std::to_string(reseed.seed) + " is not the ticket's";
    return "";
}

std::string ticketTimeRefusal(const TicketClaim& claim, const replay::Proof& proof,
                              std::uint64_t playTimeMs, std::int64_t receivedAt,
                              std::int64_t slackMs) {
    const std::uint64_t before = replay::playTimeBeforeReseed(proof);
    // Held at zero, since the unsigned difference would otherwise wrap to a huge play time.
    const std::uint64_t after = playTimeMs > before ? playTimeMs - before : 0;
    // Times are in seconds, play time in milliseconds: issued at 1000 and received at 1060 gives
    // 60000, so with a slack of 5000 a play time of 65000 fits and 65001 does not.
    const std::int64_t ageMs = (receivedAt - claim.issuedAt) * 1000;
    if (static_cast<std::int64_t>(after) <= ageMs + slackMs) return "";
    return "the replay plays " + std::to_string(after) + " ms after the ticket's seed, longer " +
           "than the ticket's age at the registration (" + std::to_string(ageMs) + " ms)";
}

}  // namespace zavelle::server
