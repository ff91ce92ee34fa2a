/*
 * Asks the score server for a ticket and a seed, on the calling thread or on a worker thread, and
 * checks the two-line answer strictly. The worker runs the same blocking fetch and leaves its
 * result in a State shared with the owner, where take() collects it later. The mutex guards the
 * ticket and the finished flag, while the thread handle is left to the owner. A failed request
 * ends as an empty optional.
 */
#include "online/SeedTicket.h"

#include <mutex>
#if defined(__STDCPP_THREADS__)
#include <thread>
#endif

#include "online/HttpClient.h"
#include "online/ScoreRegistration.h"
#include "online/WebLinks.h"

namespace zavelle::online {

namespace {

bool isTicketChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// The next line without its CR; `rest` moves past it.
std::string_view nextLine(std::string_view& rest) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

bool readTicketReply(std::string_view reply, SeedTicket& out) {
    constexpr std::string_view kTicket = "ticket ", kSeed = "seed ";
    std::string_view rest = reply;
    const std::string_view first = nextLine(rest);
    const std::string_view second = nextLine(rest);
    if (first.substr(0, kTicket.size()) != kTicket || second.substr(0, kSeed.size()) != kSeed)
        return false;
    const std::string_view ticket = first.substr(kTicket.size());
    if (ticket.empty() || ticket.size() > 200) return false;
    for (char c : ticket)
        if (!isTicketChar(c)) return false;
    const std::string_view digits = second.substr(kSeed.size());
    // Ten digits are enough for the 32-bit maximum and cannot overflow the 64-bit sum: 4294967295
    // is accepted, 4294967296 is refused by the range test after the loop.
    if (digits.empty() || digits.size() > 10) return false;
    std::uint64_t seed = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        seed = seed * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (seed > 0xFFFFFFFFu) return false;
    out.ticket.assign(ticket);
    out.seed = static_cast<std::uint32_t>(seed);
    return true;
}

bool requestTicket(HttpClient& client, std::string_view lastLogin, SeedTicket& out) {
    std::string body = "gameid=" + std::to_string(ScoreRegistration::kGameId);
    if (!lastLogin.empty()) body += "&login=" + encodeQueryValue(lastLogin);
    TransferStatus status;
    std::string reply;
    return client.postForm(SeedTicket::kPath, body, status, reply) && readTicketReply(reply, out);
}

std::optional<SeedTicket> TicketRequest::fetch(platform::InternetLibrary* library,
                                               const OnlineSettings& settings,
                                               std::string_view lastLogin) {
    if (!library || settings.scoreServer.host.empty()) return std::nullopt;
    OnlineSettings brief = settings;
    // Zero, negative or longer limits become 5 seconds; a shorter one such as 3 is kept. The
    // change is made to the copy, so the caller's settings stay as they were.
    if (brief.httpTimeout <= 0 || brief.httpTimeout > SeedTicket::kTimeoutSeconds)
        brief.httpTimeout = SeedTicket::kTimeoutSeconds;
    HttpClient client(library, brief);
    TransferStatus status;
    if (!client.open(status)) return std::nullopt;
    SeedTicket ticket;
    const bool got = requestTicket(client, lastLogin, ticket);
    client.close();
    if (!got) return std::nullopt;
    return ticket;
}

// Held by shared pointer from both the request and the worker, so a detached worker can still
// store its result after the request object is gone.
struct TicketRequest::State {
    std::mutex mutex;
    std::optional<SeedTicket> ticket;
    bool finished = false;
#if defined(__STDCPP_THREADS__)
    std::thread worker;
#endif
};

TicketRequest::TicketRequest() : state_(std::make_shared<State>()) {}

// A request still waiting for its server is left to run out on its own, as a registration
// is: quitting never waits for the ticket's time-out.
TicketRequest::~TicketRequest() {
#if defined(__STDCPP_THREADS__)
    if (!state_->worker.joinable()) return;
    bool finished = false;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        finished = state_->finished;
    }
    // A finished worker has only its last few steps left, so the join is brief.
    if (finished)
        state_->worker.join();
    else
        state_->worker.detach();
#endif
}

bool TicketRequest::start(platform::InternetLibrary* library, const OnlineSettings& settings,
                          std::string lastLogin) {
    if (!library || settings.scoreServer.host.empty()) return false;
#if defined(__STDCPP_THREADS__)
    // The handle stays joinable until the destructor, even after the worker is done, so one object
    // makes at most one request.
    if (state_->worker.joinable()) return false;
    std::shared_ptr<State> state = state_;
    // The settings and login are captured by value because the caller's may be gone before the
    // worker ends; `library` is a bare pointer and has to outlive the worker.
    state->worker = std::thread([state, library, settings, lastLogin = std::move(lastLogin)] {
        // Runs outside the lock, so take() does not wait for the server.
        std::optional<SeedTicket> ticket = fetch(library, settings, lastLogin);
        std::lock_guard<std::mutex> lock(state->mutex);
        state->ticket = std::move(ticket);
        state->finished = true;
    });
    return true;
#else
    return false;
#endif
}

std::optional<SeedTicket> TicketRequest::take() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::optional<SeedTicket> ticket = std::move(state_->ticket);
    // Moving from an optional leaves it engaged with a moved-from value, so without the reset a
    // second take() would return a ticket again.
    state_->ticket.reset();
    return ticket;
}

}  // namespace zavelle::online
