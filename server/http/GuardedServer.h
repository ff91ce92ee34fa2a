#pragma once
// cpp-httplib's server with the guards against hostile clients that the library leaves open.
// The library accepts; everything after that is done here, in its per-connection hook and a
// connection pool of our own:
// - one thread reads the header blocks of all connections as their bytes come (and waits on
//   idle keep-alive connections), so a slow or idle client holds no request thread; a request
//   goes to a request thread once its header block is whole;
// - the header block is bounded in lines and bytes (431 past it; the library would grow one
//   line or the list of lines without end);
// - a whole-request deadline from the request's first byte (request line, header and body
//   within `requestSeconds`, or the connection is closed);
// - a bound on the connections one client address holds at once (past it 503), and on all
//   connections waiting for a request or for a thread: past it the oldest idle connection,
//   else the slowest unfinished header, is closed to make room, else the new one gets 503;
//   a request thread waiting long on a slow body is taken back when requests wait for one;
// - Range headers are dropped (every page is generated: it is answered whole);
// - X-Forwarded-For is believed only from the proxies listed, and then gives the client's
//   address of the request (the request's remote_addr).
#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zavelle::server {

struct GuardLimits {
    int requestSeconds = 10;
    int connectionsPerClient = 0;  // 0: no limit
    int threads = 64;
    int waitingConnections = 1024;  // waiting for a request or for a thread, at most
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

    // For the handlers, on a request's own thread: close the connection once this answer
    // is sent (its body, if any, is not read).
    static void closeAfterResponse();
    // When the request of this thread began (its first byte), and the peer's address.
    static std::chrono::steady_clock::time_point requestStart();
    static std::string peerAddress();

    struct Connection;

  private:
    friend class GuardedPool;
    friend class ClientStream;

    bool process_and_close_socket(socket_t socket) override;
    // On a request thread: the request whose header block is in the buffer.
    void serve(const std::shared_ptr<Connection>& connection);
    bool admit(const std::string& client);
    void leave(const std::string& client);
    void event(const std::string& client, int status, const std::string& what);
    bool trusted(const std::string& address) const;

    GuardLimits limits_;
    EventLog log_;
    std::mutex mutex_;
    std::map<std::string, int> connections_;
    class GuardedPool* pool_ = nullptr;
};

}  // namespace zavelle::server
