/*
 * Serves each accepted connection from start to close on one thread of the library's pool.
 * process_and_close_socket() first counts the client's address in, or answers 503, then loops:
 * wait for a request's first bytes, start the deadline, let the library parse and answer through
 * ClientStream, stop the deadline. ClientStream applies the deadline to its socket waits and
 * remembers if it ran out, which ends the loop. The connection counts are shared between threads
 * under mutex_, and each admitted connection must be matched by one leave().
 */
#include "http/GuardedServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace zavelle::server {

using Clock = std::chrono::steady_clock;

namespace {

// Rounded up: a wait of "0 ms" before the time would not wait at all.
int millisecondsUntil(Clock::time_point when) {
    // With 0.3 ms left this gives 1. A time already past must become 0, because poll() takes a
    // negative timeout as a wait without end.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// 1: ready, 0: timed out, -1: failed.
int waitFor(int socket, short events, int milliseconds) {
    pollfd poller{socket, events, 0};
    for (;;) {
        int n = ::poll(&poller, 1, milliseconds);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n;
        // poll() reports a hang-up or an error even when not asked to. Both count as ready, so
        // that the recv or send that follows meets the condition and returns it.
        return (poller.revents & (events | POLLHUP | POLLERR)) ? 1 : 0;
    }
}

void addressOf(int socket, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int got = peer ? ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length)
                   : ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    if (got != 0) return;
    char host[NI_MAXHOST], service[NI_MAXSERV];
    // The numeric flags keep this from asking a name server, which could hold up the connection's
    // thread.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service,
                      sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    ip = host;
    port = std::atoi(service);
}

}  // namespace

// The socket, buffered, with the library's read and write timeouts for each call and the
// request's deadline over all reads.
class ClientStream : public httplib::Stream {
  public:
    // The addresses are read once, while the peer is connected, so admit(), leave() and the log
    // all use the same text.
    ClientStream(int socket, int readMs, int writeMs)
        : socket_(socket), readMs_(readMs), writeMs_(writeMs) {
        addressOf(socket, true, remoteIp_, remotePort_);
        addressOf(socket, false, localIp_, localPort_);
    }

    void startRequest(int seconds) {
        deadline_ = Clock::now() + std::chrono::seconds(seconds);
        armed_ = true;
    }
    void endRequest() { armed_ = false; }
    bool expired() const { return expired_; }
    bool buffered() const { return begin_ < end_; }
    const std::string& remoteIp() const { return remoteIp_; }

    // Buffered bytes have already left the socket, so poll() alone would miss them.
    bool is_readable() const override { return buffered() || waitReadable() > 0; }
    bool is_writable() const override { return waitFor(socket_, POLLOUT, writeMs_) > 0; }

    ssize_t read(char* out, size_t size) override {
        // The socket is read only when the buffer is empty, so a call may return less than asked:
        // with 10 bytes buffered and 100 wanted it returns 10, and the next call goes to the
        // socket.
        if (!buffered()) {
            if (waitReadable() <= 0) return -1;
            ssize_t n;
            do {
                n = ::recv(socket_, buffer_, sizeof buffer_, 0);
            } while (n < 0 && errno == EINTR);
            // 0 means the peer closed its side and is passed on as it is, apart from the -1 of a
            // timeout or an error.
            if (n <= 0) return n;
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        std::size_t taken = std::min(size, end_ - begin_);
        std::memcpy(out, buffer_ + begin_, taken);
        begin_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* data, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do {
            // May send only part; the count tells the caller how much. Without MSG_NOSIGNAL, a
            // client that has gone could end the whole server with SIGPIPE.
            n = ::send(socket_, data, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = remoteIp_;
        port = remotePort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = localIp_;
        port = localPort_;
    }
    socket_t socket() const override { return socket_; }

  private:
    // The read timeout, cut short by the request's deadline.
    int waitReadable() const {
        // With a read timeout of 5000 ms and 1200 ms left to the deadline, the wait is 1200 and
        // `cut` is set. With 8000 left it stays 5000, and running out is then an ordinary read
        // timeout, not an expired request.
        int wait = readMs_;
        bool cut = false;
        if (armed_) {
            int left = millisecondsUntil(deadline_);
            if (left <= wait) {
                wait = left;
                cut = true;
            }
        }
        // With no time left the socket is not even polled, so a client that keeps sending small
        // pieces cannot stretch its deadline.
        int ready = wait > 0 ? waitFor(socket_, POLLIN, wait) : 0;
        if (ready == 0 && cut) expired_ = true;
        return ready;
    }

    int socket_;
    int readMs_;
    int writeMs_;
    std::string remoteIp_, localIp_;
    int remotePort_ = 0, localPort_ = 0;
    // Kept for the whole connection: bytes of a following request that arrived with this one stay
    // here for it.
    char buffer_[4096];
    std::size_t begin_ = 0, end_ = 0;
    Clock::time_point deadline_{};
    bool armed_ = false;
    // Mutable because the const is_readable() can be the call that finds the deadline passed.
    mutable bool expired_ = false;
};

// Connection threads read these values without the lock, so set them before the server listens.
void GuardedServer::setGuards(int requestSeconds, int connectionsPerClient, EventLog log) {
    requestSeconds_ = requestSeconds;
    connectionsPerClient_ = connectionsPerClient;
    log_ = std::move(log);
}

int GuardedServer::connections(const std::string& client) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(client);
    return found == connections_.end() ? 0 : found->second;
}

bool GuardedServer::admit(const std::string& client) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A new address starts at 0. Test and increment share one lock, so two connections cannot both
    // take the last place: with a limit of 2, the third is refused.
    int& held = connections_[client];
    if (connectionsPerClient_ > 0 && held >= connectionsPerClient_) {
        if (held == 0) connections_.erase(client);
        return false;
    }
    ++held;
    return true;
}

void GuardedServer::leave(const std::string& client) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(client);
    // Dropping the entry at zero keeps the map to addresses connected now, instead of growing with
    // every address seen.
    if (found != connections_.end() && --found->second <= 0) connections_.erase(found);
}

void GuardedServer::refuse(socket_t socket) {
    // The body is 38 characters plus CR LF, so a change to the text must change the Content-Length
    // of 40 as well.
    static const char kAnswer[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 40\r\n"
        "Retry-After: 5\r\nConnection: close\r\n\r\ntoo many connections from your address\r\n";
    if (waitFor(socket, POLLOUT, 1000) > 0)
        (void)::send(socket, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
    ::shutdown(socket, SHUT_WR);
    // Read what the client sent a moment longer, so that closing does not reset the
    // connection before it has read the answer.
    char sink[4096];
    auto until = Clock::now() + std::chrono::milliseconds(200);
    // Bounded both ways, by 200 ms and by 64 KiB, so a refused client cannot hold the thread by
    // sending on.
    for (std::size_t total = 0; total < 65536;) {
        if (waitFor(socket, POLLIN, millisecondsUntil(until)) <= 0) break;
        ssize_t n = ::recv(socket, sink, sizeof sink, 0);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
}

// Like the library's keep-alive wait: until a request starts, the keep-alive time passes or
// the server stops.
bool GuardedServer::waitForRequest(ClientStream& stream) {
    // The next request may already be in the buffer, where a poll of the socket would not show it.
    if (stream.buffered()) return true;
    auto until = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
        // Waits in steps of at most 100 ms, so that an idle connection soon notices the listening
        // socket is gone.
        int wait = std::min(millisecondsUntil(until), 100);
        int ready = waitFor(stream.socket(), POLLIN, wait);
        if (ready != 0) return ready > 0;
        if (Clock::now() >= until) return false;
    }
    return false;
}

bool GuardedServer::process_and_close_socket(socket_t socket) {
    auto milliseconds = [](time_t seconds, time_t microseconds) {
        return static_cast<int>(seconds * 1000 + microseconds / 1000);
    };
    ClientStream stream(socket, milliseconds(read_timeout_sec_, read_timeout_usec_),
                        milliseconds(write_timeout_sec_, write_timeout_usec_));
    const std::string& client = stream.remoteIp();
    bool ok = false;
    if (!admit(client)) {
        refuse(socket);
        if (log_) log_(client, 503, "too many connections from this address: refused");
    } else {
        // The library is told when this is the last request allowed (left == 1), so that it can
        // announce the close to the client.
        for (std::size_t left = keep_alive_max_count_; left > 0 && waitForRequest(stream); --left) {
            bool closed = false;
            // Started only once bytes have arrived, so idle keep-alive time does not count against
            // the request.
            stream.startRequest(requestSeconds_);
            ok = process_request(stream, left == 1, closed, nullptr);
            stream.endRequest();
            if (stream.expired()) {
                if (log_)
                    log_(client, 0,
                         "request not complete within " + std::to_string(requestSeconds_) +
                             " s: connection closed");
                break;
            }
            if (!ok || closed) break;
        }
        // Only for admitted connections: a refused one was never counted, and leaving would take
        // away another connection's place.
        leave(client);
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return ok;
}

}  // namespace zavelle::server
