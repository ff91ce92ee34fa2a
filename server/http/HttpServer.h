#pragma once
// The HTTP side: cpp-httplib's server with the request limits (sizes, timeouts, a whole-request
// deadline, connections per client address), the security headers, one log
// line a request, a thread pool, and a stop that lets the requests in flight finish.
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "app/App.h"
#include "app/Config.h"
#include "http/GuardedServer.h"

namespace zavelle::server {

struct ListenAddress {
    std::string host;
    int port = 0;
};
// "HOST:PORT" or "[IPv6]:PORT"; port 0 picks a free one. False otherwise.
bool parseListenAddress(const std::string& text, ListenAddress& out);

class HttpServer {
  public:
    HttpServer(const ServerConfig& config, App& app);
    ~HttpServer();

    // Bind and listen; `port` is the port bound. False with `error`.
    bool bind(const ListenAddress& address, int& port, std::string& error);
    // Serve until stop(); the requests in flight are finished before it returns.
    bool run();
    // From any thread (a signal watcher), also before run(): stop taking connections; run()
    // then returns once the requests in flight are answered.
    void stop();

  private:
    void log(const httplib::Request& request, const httplib::Response& response);

    const ServerConfig& config_;
    App& app_;
    GuardedServer server_;
    std::atomic<int> listenSocket_{-1};
    std::thread maintenance_;
    std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    bool listenReturned_ = false;
};

// One line for the log: time, client, method, target (secret parameters as ***), status,
// body bytes, milliseconds, the handler's note.
std::string logLine(const std::string& time, const std::string& client, const std::string& method,
                    const std::string& target, int status, std::size_t bytes, double milliseconds,
                    const std::string& note);

}  // namespace zavelle::server
