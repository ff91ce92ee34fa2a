#pragma once
// Seed tickets: the game asks at start-up for a seed, applies it at its next game's start and
// sends the ticket with its proof. A ticket is signed with the server's form key (nothing is
// stored when one is handed out) and carries the seed, the time of issue and, when the game
// named its last login, a hash of that address; a ticket that names none is bound to the
// first member whose registration uses it. With a ticket the server knows the game after
// the seed was played between the ticket's issue and the registration.
#include <cstdint>
#include <string>
#include <string_view>

#include "replay/ProofFormat.h"

namespace zavelle::server {

class FormSigner;

struct TicketClaim {
    std::uint32_t seed = 0;
    std::int64_t issuedAt = 0;
    std::int64_t expiresAt = 0;
    std::string loginHash;  // tokenHash(mailAddressKey(login)); empty: no login named
};

inline constexpr std::string_view kTicketKind = "ticket";

// `login` as the game sent it (empty: none).
std::string issueTicket(const FormSigner& signer, std::uint32_t seed, std::int64_t now,
                        std::int64_t seconds, std::string_view login);
// False for a ticket that is not this server's (forged, changed, of another kind); an
// expired one opens, with its expiry.
bool openTicket(const FormSigner& signer, std::string_view ticket, TicketClaim& out);

// Before the replay: why the proof's ticket does not hold for a registration received at
// `receivedAt` by the member whose address is `memberEmail` (empty: it does). `claim` is
// filled in when the ticket is the server's.
std::string ticketRefusal(const FormSigner& signer, const replay::Proof::Reseed& reseed,
                          std::int64_t receivedAt, const std::string& memberEmail,
                          TicketClaim& claim);

// After the replay: the play time after the seed (`playTimeMs` less the play time before it)
// must fit between the ticket's issue and the registration, with `slackMs`. Empty: it fits.
std::string ticketTimeRefusal(const TicketClaim& claim, const replay::Proof& proof,
                              std::uint64_t playTimeMs, std::int64_t receivedAt,
                              std::int64_t slackMs);

}  // namespace zavelle::server
