#pragma once
// cpp-httplib's server with two guards against slow clients, which its per-read timeouts leave
// open (a header sent a byte every few seconds, or a body never finished, would hold a
// request thread for ever): a whole-request deadline (the request line, header and body must
// have arrived within `requestSeconds` of the request's first byte, or the connection is
// closed), and a bound on the connections one client address holds at once (past it the
// connection is answered 503 and closed). Each connection is served here, in the library's
// per-connection hook, with a stream of our own over the socket.
#include <httplib.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace zavelle::server {

class GuardedServer : public httplib::Server {
  public:
    // client address, HTTP status (0: none sent), what happened
    using EventLog = std::function<void(const std::string&, int, const std::string&)>;

    // `connectionsPerClient` 0: no limit.
    void setGuards(int requestSeconds, int connectionsPerClient, EventLog log);

    // Connections held by `client` now.
    int connections(const std::string& client);

  private:
    bool process_and_close_socket(socket_t socket) override;
    bool admit(const std::string& client);
    void leave(const std::string& client);
    void refuse(socket_t socket);
    bool waitForRequest(class ClientStream& stream);

    int requestSeconds_ = 10;
    int connectionsPerClient_ = 0;
    EventLog log_;
    std::mutex mutex_;
    std::map<std::string, int> connections_;
};

}  // namespace zavelle::server
