#pragma once
// A small HTTP server on 127.0.0.1 for the transport tests: it records each request and
// answers with a scripted reply. It runs on its own thread, bounded in time: it stops by
// itself after `lifetime`, and on destruction. POSIX sockets, or Winsock on Windows.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zavelle::testing {

struct RecordedRequest {
    std::string method;
    std::string target;
    std::vector<std::string> headers;  // "Name: value", as received
    std::string body;

    std::string header(const std::string& name) const;  // value, case-insensitive name
};

class LoopbackServer {
  public:
    // A socket of either system; -1 is none.
    using Socket = std::intptr_t;

    enum class Mode {
        Reply,        // "HTTP/1.0 <status>" with `body`, then close
        NeverAnswer,  // read the request and keep the connection open without a word
        Garbage,      // bytes that are not HTTP, then close
        Raw,          // `body` as the whole answer, status line and headers included
    };

    explicit LoopbackServer(Mode mode = Mode::Reply, std::string body = "0", int status = 200,
                            std::chrono::seconds lifetime = std::chrono::seconds(20));
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool started() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    std::vector<RecordedRequest> requests();

    // A port on 127.0.0.1 where nothing listens (bound once, then released).
    static std::uint16_t closedPort();

  private:
    void run();
    void serve(Socket client);

    Mode mode_;
    std::string body_;
    int status_;
    std::chrono::steady_clock::time_point deadline_;
    Socket listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

}  // namespace zavelle::testing
