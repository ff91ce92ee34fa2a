#pragma once
// cpp-httplib's server with the guards against hostile clients that the library leaves open.
// Each connection is served here, in the library's per-connection hook, with a stream of our
// own over the socket, and the connections wait for a request thread in a pool of our own:
// - the header block is read here, before the library sees it, and bounded in lines and
//   bytes (431 past it; the library would grow one line or the list of lines without end);
// - a whole-request deadline from the request's first byte (request line, header and body
//   within `requestSeconds`, or the connection is closed);
// - a bound on the connections one client address holds at once (past it 503);
// - a bound on the connections waiting for a request thread (past it 503 at once), and when
//   connections wait, the threads held by idle keep-alive connections and then by the
//   slowest unfinished requests are taken back first (their connections are closed);
// - Range headers are dropped (every page is generated: it is answered whole);
// - X-Forwarded-For is believed only from the proxies listed, and then gives the client's
//   address of the request (the request's remote_addr).
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zavelle::server {

struct GuardLimits {
    int requestSeconds = 10;
    int connectionsPerClient = 0;  // 0: no limit
    int threads = 64;
    int waitingConnections = 256;  // waiting for a thread at most
    std::size_t headerBytes = 16384;
    int headerLines = 100;
    std::vector<std::string> trustedProxies;  // addresses, as the socket gives them
};

class GuardedServer : public httplib::Server {
  public:
    // client address, HTTP status (0: none sent), what happened
    using EventLog = std::function<void(const std::string&, int, const std::string&)>;

    GuardedServer();
    ~GuardedServer() override;

    void setGuards(GuardLimits limits, EventLog log);

    // Connections held by `client` now.
    int connections(const std::string& client);
    // Connections closed to make room for others, since the start.
    std::uint64_t evictions() const { return evictions_; }
    // Connections waiting for a request thread now.
    std::size_t waiting();

    // For the handlers, on a request's own thread: close the connection once this answer
    // is sent (its body, if any, is not read).
    static void closeAfterResponse();
    // When the request of this thread began (its first byte), and the peer's address.
    static std::chrono::steady_clock::time_point requestStart();
    static std::string peerAddress();

  private:
    friend class ClientStream;
    friend class GuardedPool;
    struct Connection;

    bool process_and_close_socket(socket_t socket) override;
    bool admit(const std::string& client);
    void leave(const std::string& client);
    void refuse(socket_t socket, const char* answer, bool wait);
    bool waitForRequest(class ClientStream& stream);
    void enter(Connection* connection);
    void forget(Connection* connection);
    // Close the connection whose thread is best taken back; false when there is none.
    bool evictOne();
    bool trusted(const std::string& address) const;

    GuardLimits limits_;
    EventLog log_;
    std::mutex mutex_;
    std::map<std::string, int> connections_;
    std::set<Connection*> open_;
    std::atomic<std::uint64_t> evictions_{0};
    class GuardedPool* pool_ = nullptr;
};

}  // namespace zavelle::server
