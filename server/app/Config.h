#pragma once
// The server's settings: defaults, then a JSON file (--config FILE) over them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "auth/Passwords.h"
#include "mail/Mailer.h"
#include "proto/RegistrationForm.h"

namespace zavelle::server {

struct ServerConfig {
    // Where the server is reached from outside: the links in mails start with it.
    std::string publicUrl = "http://127.0.0.1:8080";
    bool publicUrlGiven = false;  // set in the file (else it follows --listen)
    std::int64_t gameId = 27;
    FormKey fieldKey{};        // the game's default unless set
    std::int64_t version = 1;  // the current version, the second line of every reply
    std::string downloadUrl;   // the game's download page; default publicUrl + "/dll/"
    // Targets of /redirect.asp buttons; new_user defaults to the sign-up page.
    std::map<std::string, std::string> redirects;
    std::string playBundle;  // the browser program's folder, served at /play/; empty: none

    SmtpSettings smtp;

    // Daily limits of sending the game: per computer, per sender, per friend; and of all
    // mail to one address (sign-up, password links, games).
    std::int64_t sendsPerComputer = 20;
    std::int64_t sendsPerSender = 20;
    std::int64_t sendsPerRecipient = 3;
    std::int64_t mailsPerAddress = 5;
    // Hourly limits of sending the game: per client address, per network (/24 for IPv4, /64
    // for IPv6), and of all the server sends.
    std::int64_t sendsPerAddressPerHour = 5;
    std::int64_t sendsPerNetworkPerHour = 20;
    std::int64_t sendsPerHour = 200;
    // Failed logins free of delay, per account and per client address; past them each
    // attempt waits twice as long as the one before, up to loginMaxDelaySeconds, and one
    // that comes sooner is refused at once.
    std::int64_t loginFailuresPerAccount = 5;
    std::int64_t loginFailuresPerAddress = 20;
    std::int64_t loginMaxDelaySeconds = 900;
    // The key that signs form tokens (read from secretFile); empty: one made and kept in the
    // database.
    std::string formSecret;

    int threads = 64;              // request threads
    int databaseConnections = 16;  // pool size
    std::size_t maxBodyBytes = 16384;
    int readTimeoutSeconds = 5;
    int writeTimeoutSeconds = 5;
    int keepAliveSeconds = 2;
    int keepAliveRequests = 100;
    // A request's header and body must have arrived this long after its first byte (a client
    // sending a byte every few seconds would otherwise hold a request thread for ever).
    int requestSeconds = 10;
    // Connections one client address may hold at once; past it 503. 0: no limit (behind a
    // proxy every client has the proxy's address).
    int connectionsPerClient = 16;
    // The header block's bound (431 past it), and the connections waiting for a request
    // thread at most (past it 503).
    std::size_t maxHeaderBytes = 16384;
    int maxHeaderLines = 100;
    int waitingConnections = 1024;
    // Proxies whose X-Forwarded-For gives the client's address; the addresses /metrics
    // answers (anyone else gets 404).
    std::vector<std::string> trustedProxies;
    std::vector<std::string> metricsFrom = {"127.0.0.1", "::1"};

    PasswordLimits password;
    unsigned hashSlots = 0;   // 0: one a processor
    unsigned hashQueue = 0;   // hashes waiting for a slot at most; 0: the request threads
    unsigned hashReserved = 0;  // slots kept for the game's registrations; 0: a quarter
    int hashWaitMilliseconds = 8000;  // a hash waits for a slot this long at most
    bool hashWorkers = true;  // hash in worker processes (in the server's own when false)

    std::int64_t confirmSeconds = 48 * 3600;
    std::int64_t resetSeconds = 3600;
    std::int64_t sessionSeconds = 14 * 24 * 3600;
    std::int64_t sendFormSeconds = 3600;
    int topListCacheSeconds = 2;
    int topListRemakeMilliseconds = 1000;  // a list is made again at most this often
    int topListLength = 100;

    // Proofs of a registration (a replay of the game's own key log), replayed in worker
    // processes, each capped in processor time and memory.
    std::size_t maxProofBytes = 4u << 20;
    unsigned replaySlots = 0;                       // replays at once; 0: one a processor
    int replayCpuMilliseconds = 2000;               // a worker's processor time at most
    std::size_t replayMemoryBytes = 256u << 20;     // a worker's address space at most
    std::int64_t proofSeconds = 300;                // how long a proof link stays valid
    // Flagged for review: key events a second above a hand's, days far above the best seen.
    std::int64_t flagKeyEventsPerSecond = 30;
    std::int64_t flagDaysFactor = 3;
    // Seed tickets (POST /ticket): how long one is good for, and the slack of the check that
    // the game after its seed was played between its issue and the registration.
    std::int64_t ticketSeconds = 24 * 3600;
    std::int64_t ticketSlackSeconds = 60;

    bool secureCookies() const { return publicUrl.rfind("https://", 0) == 0; }
};

ServerConfig defaultConfig();

// The defaults with the file's values over them. False with `error` (naming the setting) on
// a file that cannot be read, is not JSON, has an unknown setting or a value out of range.
bool loadConfig(const std::string& path, ServerConfig& out, std::string& error);
// The same for JSON text.
bool applyConfigText(const std::string& text, ServerConfig& config, std::string& error);

}  // namespace zavelle::server
