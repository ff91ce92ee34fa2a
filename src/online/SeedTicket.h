#pragma once
// The seed ticket: at start-up the game asks its score server, in the background, for a seed
// and a ticket bound to a time window (and to the member of the last login, when there is
// one). The game applies the seed at the next game's start and its proof carries the
// ticket, so the server knows the game was played after the ticket's issue: a log cannot
// have been searched offline for a seed. Without an answer the game plays as without it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "online/OnlineSettings.h"

namespace zavelle::platform {
class InternetLibrary;
}  // namespace zavelle::platform

namespace zavelle::online {

class HttpClient;

struct SeedTicket {
    static constexpr std::string_view kPath = "/ticket";
    static constexpr long kTimeoutSeconds = 5;  // for the whole request, whatever the settings

    std::string ticket;  // 1 to 200 characters of A-Z a-z 0-9 - _ . (the server's own)
    std::uint32_t seed = 0;
};

// The server's answer: a line "ticket <text>" and a line "seed <decimal>", in that order.
// False (and `out` untouched) for anything else.
bool readTicketReply(std::string_view reply, SeedTicket& out);

// Post the request ("gameid=27", and "&login=" with the last login when there is one: what a
// registration sends of the player, no more) on the open client.
bool requestTicket(HttpClient& client, std::string_view lastLogin, SeedTicket& out);

// One request away from the game's thread, where the C++ implementation has threads (the
// browser edition's has none: it asks nothing and plays without a ticket). The game's thread
// takes the ticket once it is there; the destructor waits for the request (at most its
// time-out).
class TicketRequest {
  public:
    TicketRequest();
    ~TicketRequest();
    TicketRequest(const TicketRequest&) = delete;
    TicketRequest& operator=(const TicketRequest&) = delete;

    // Nothing is sent when the settings name no score server. False when no request started.
    bool start(platform::InternetLibrary* library, const OnlineSettings& settings,
               std::string lastLogin);
    // The same on the calling thread (the simulator, whose runs must not depend on timing).
    static std::optional<SeedTicket> fetch(platform::InternetLibrary* library,
                                           const OnlineSettings& settings,
                                           std::string_view lastLogin);
    // The ticket, once: when it has come.
    std::optional<SeedTicket> take();

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace zavelle::online
