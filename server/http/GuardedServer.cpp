#include "http/GuardedServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zavelle::server {

using Clock = std::chrono::steady_clock;

namespace {

thread_local bool closeRequested = false;
thread_local Clock::time_point firstByte{};
thread_local std::string threadPeer;
// Set while the acceptor runs a connection that found the waiting room full.
thread_local bool waitingRoomFull = false;

const char kTooManyFromYou[] =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 40\r\n"
    "Retry-After: 5\r\nConnection: close\r\n\r\ntoo many connections from your address\r\n";
const char kBusy[] =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 17\r\n"
    "Retry-After: 5\r\nConnection: close\r\n\r\nserver too busy\r\n";
const char kHeaderTooLarge[] =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain\r\n"
    "Content-Length: 31\r\nConnection: close\r\n\r\nthe request header is too long\n";

// Rounded up: a wait of "0 ms" before the time would not wait at all.
int millisecondsUntil(Clock::time_point when) {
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
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service,
                      sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    ip = host;
    port = std::atoi(service);
}

bool isIpAddress(const std::string& text) {
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, text.c_str(), bytes) == 1 ||
           ::inet_pton(AF_INET6, text.c_str(), bytes) == 1;
}

std::string trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return std::string(text);
}

// The header's name in a line "Name: value", lower case; empty for the request line.
std::string headerName(std::string_view line) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || line.find(' ') < colon) return {};
    std::string name(line.substr(0, colon));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

// What the guards know of a connection. `phase` tells whether its thread waits for the client
// (and so may be taken back) or works; the one who changes Waiting to Evicted closes it.
struct GuardedServer::Connection {
    enum Phase : int { Working, Idle, Waiting, Evicted };
    int socket = -1;
    std::atomic<int> phase{Working};
    std::atomic<std::int64_t> since{0};  // the request's first byte (or the idle wait's start)
};

// The socket, buffered, with the library's read and write timeouts for each call and the
// request's deadline over all reads.
class ClientStream : public httplib::Stream {
  public:
    enum class Header { Complete, Closed, Malformed, TooLarge, Expired, Evicted };

    ClientStream(GuardedServer& server, GuardedServer::Connection& connection, int socket,
                 int readMs, int writeMs)
        : server_(server), connection_(connection), socket_(socket), readMs_(readMs),
          writeMs_(writeMs) {
        addressOf(socket, true, peerIp_, remotePort_);
        addressOf(socket, false, localIp_, localPort_);
        remoteIp_ = peerIp_;
    }

    void startRequest(int seconds) {
        firstByte = Clock::now();
        deadline_ = firstByte + std::chrono::seconds(seconds);
        armed_ = true;
        remoteIp_ = peerIp_;
        connection_.since = firstByte.time_since_epoch().count();
    }
    void endRequest() { armed_ = false; }
    bool expired() const { return expired_; }
    bool evicted() const { return evicted_; }
    bool buffered() const { return begin_ < data_.size(); }
    const std::string& peerIp() const { return peerIp_; }

    // Read the header block into the buffer, bounded, and prepare it for the library.
    Header readHeader(std::size_t maxBytes, int maxLines, std::size_t& lines) {
        std::size_t scanned = begin_;
        for (;;) {
            // The end: an empty line.
            lines = 0;
            for (std::size_t i = begin_; i < data_.size(); ++i) {
                if (data_[i] != '\n') continue;
                ++lines;
                if (i < scanned) continue;
                bool end = (i + 1 < data_.size() && data_[i + 1] == '\n') ||
                           (i + 2 < data_.size() && data_[i + 1] == '\r' && data_[i + 2] == '\n');
                if (end) {
                    std::size_t stop = i + (data_[i + 1] == '\n' ? 2 : 3);
                    if (stop - begin_ > maxBytes || static_cast<int>(lines) > maxLines)
                        return Header::TooLarge;
                    prepare(stop);
                    return Header::Complete;
                }
            }
            scanned = data_.size() > 2 ? data_.size() - 2 : 0;
            if (data_.size() - begin_ > maxBytes || static_cast<int>(lines) > maxLines)
                return Header::TooLarge;
            ssize_t n = fill();
            if (n == 0) return data_.size() == begin_ ? Header::Closed : Header::Malformed;
            if (n < 0) {
                if (evicted_) return Header::Evicted;
                return expired_ ? Header::Expired : Header::Closed;
            }
        }
    }

    bool is_readable() const override { return buffered() || waitReadable() > 0; }
    bool is_writable() const override { return waitFor(socket_, POLLOUT, writeMs_) > 0; }

    ssize_t read(char* out, size_t size) override {
        if (!buffered()) {
            ssize_t n = fill();
            if (n <= 0) return n;
        }
        std::size_t taken = std::min(size, data_.size() - begin_);
        std::memcpy(out, data_.data() + begin_, taken);
        begin_ += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* data, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do {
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

    // Wait for the client with the thread marked as waiting (so it may be taken back).
    // 1: readable, 0: timed out, -1: failed or taken back.
    int waitMarked(int phase, int milliseconds) const {
        int expected = GuardedServer::Connection::Working;
        if (!connection_.phase.compare_exchange_strong(expected, phase)) {
            evicted_ = true;
            return -1;
        }
        int ready = waitFor(socket_, POLLIN, milliseconds);
        expected = phase;
        if (!connection_.phase.compare_exchange_strong(expected,
                                                       GuardedServer::Connection::Working)) {
            evicted_ = true;
            return -1;
        }
        return ready;
    }

  private:
    // More bytes from the socket into the buffer: their number, 0 at the end, -1 on failure.
    ssize_t fill() {
        if (waitReadable() <= 0) return -1;
        if (begin_ == data_.size()) {
            data_.clear();
            begin_ = 0;
        } else if (begin_ > 0 && begin_ >= data_.size() / 2) {
            data_.erase(0, begin_);
            begin_ = 0;
        }
        char chunk[4096];
        ssize_t n;
        do {
            n = ::recv(socket_, chunk, sizeof chunk, 0);
        } while (n < 0 && errno == EINTR);
        if (n > 0) data_.append(chunk, static_cast<std::size_t>(n));
        return n;
    }

    // The header block [begin_, stop): Range dropped, the forwarded address taken from a
    // trusted proxy.
    void prepare(std::size_t stop) {
        std::string block;
        std::vector<std::string> forwarded;
        std::size_t at = begin_;
        bool dropped = false;
        while (at < stop) {
            std::size_t end = data_.find('\n', at);
            end = end == std::string::npos || end >= stop ? stop : end + 1;
            std::string_view line(data_.data() + at, end - at);
            std::string name = headerName(line);
            if (name == "range" || name == "if-range") {
                dropped = true;
            } else {
                if (name == "x-forwarded-for") {
                    std::string_view value = line.substr(line.find(':') + 1);
                    for (std::size_t from = 0; from <= value.size();) {
                        std::size_t comma = value.find(',', from);
                        if (comma == std::string_view::npos) comma = value.size();
                        forwarded.push_back(trim(value.substr(from, comma - from)));
                        from = comma + 1;
                    }
                }
                block.append(line);
            }
            at = end;
        }
        if (dropped) {
            data_.replace(begin_, stop - begin_, block);
        }
        if (!forwarded.empty() && server_.trusted(peerIp_)) {
            // The nearest address that is not one of our proxies: what is left of it the
            // client may have written itself.
            for (auto it = forwarded.rbegin(); it != forwarded.rend(); ++it) {
                if (server_.trusted(*it)) continue;
                if (isIpAddress(*it)) remoteIp_ = *it;
                break;
            }
        }
    }

    // The read timeout, cut short by the request's deadline.
    int waitReadable() const {
        int wait = readMs_;
        bool cut = false;
        if (armed_) {
            int left = millisecondsUntil(deadline_);
            if (left <= wait) {
                wait = left;
                cut = true;
            }
        }
        int ready = wait > 0 ? waitMarked(GuardedServer::Connection::Waiting, wait) : 0;
        if (ready == 0 && cut) expired_ = true;
        return ready;
    }

    GuardedServer& server_;
    GuardedServer::Connection& connection_;
    int socket_;
    int readMs_;
    int writeMs_;
    std::string peerIp_, remoteIp_, localIp_;
    int remotePort_ = 0, localPort_ = 0;
    std::string data_;
    std::size_t begin_ = 0;
    Clock::time_point deadline_{};
    bool armed_ = false;
    mutable bool expired_ = false;
    mutable bool evicted_ = false;
};

// The request threads, and the connections waiting for one: bounded, and when there are
// more waiting than threads free, a thread waiting on a slow or idle client is taken back.
class GuardedPool : public httplib::TaskQueue {
  public:
    GuardedPool(GuardedServer& server, int threads) : server_(server) {
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
        std::lock_guard<std::mutex> lock(server_.mutex_);
        server_.pool_ = this;
    }
    ~GuardedPool() override {
        std::lock_guard<std::mutex> lock(server_.mutex_);
        server_.pool_ = nullptr;
    }

    void enqueue(std::function<void()> task) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (jobs_.size() >= static_cast<std::size_t>(server_.limits_.waitingConnections)) {
            lock.unlock();
            // Answered here, at once, without a thread.
            waitingRoomFull = true;
            task();
            waitingRoomFull = false;
            return;
        }
        jobs_.push_back(std::move(task));
        bool short_ = jobs_.size() > idle_;
        lock.unlock();
        ready_.notify_one();
        if (short_) server_.evictOne();
    }

    // Every 100 ms from the accepting loop while no one connects.
    void on_idle() override {
        for (std::size_t missing = shortfall(); missing > 0 && server_.evictOne(); --missing) {
        }
    }

    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& thread : threads_) thread.join();
    }

    std::size_t waiting() {
        std::lock_guard<std::mutex> lock(mutex_);
        return jobs_.size();
    }
    std::size_t shortfall() {
        std::lock_guard<std::mutex> lock(mutex_);
        return jobs_.size() > idle_ ? jobs_.size() - idle_ : 0;
    }

  private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ++idle_;
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;  // stopping, nothing left
            auto task = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    GuardedServer& server_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

GuardedServer::GuardedServer() {
    new_task_queue = [this] { return new GuardedPool(*this, limits_.threads); };
}

GuardedServer::~GuardedServer() = default;

void GuardedServer::setGuards(GuardLimits limits, EventLog log) {
    limits_ = std::move(limits);
    log_ = std::move(log);
}

void GuardedServer::closeAfterResponse() { closeRequested = true; }
Clock::time_point GuardedServer::requestStart() { return firstByte; }
std::string GuardedServer::peerAddress() { return threadPeer; }

bool GuardedServer::trusted(const std::string& address) const {
    return std::find(limits_.trustedProxies.begin(), limits_.trustedProxies.end(), address) !=
           limits_.trustedProxies.end();
}

int GuardedServer::connections(const std::string& client) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(client);
    return found == connections_.end() ? 0 : found->second;
}

std::size_t GuardedServer::waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pool_ ? pool_->waiting() : 0;
}

bool GuardedServer::admit(const std::string& client) {
    std::lock_guard<std::mutex> lock(mutex_);
    int& held = connections_[client];
    // Behind a proxy every client has the proxy's address.
    if (limits_.connectionsPerClient > 0 && held >= limits_.connectionsPerClient &&
        !trusted(client)) {
        if (held == 0) connections_.erase(client);
        return false;
    }
    ++held;
    return true;
}

void GuardedServer::leave(const std::string& client) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(client);
    if (found != connections_.end() && --found->second <= 0) connections_.erase(found);
}

void GuardedServer::enter(Connection* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.insert(connection);
}

void GuardedServer::forget(Connection* connection) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.erase(connection);
}

bool GuardedServer::evictOne() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Idle keep-alive connections first, then the request that began longest ago, if it
    // is slow: a client that sends its request at once needs far less than a second.
    auto slowBefore = (Clock::now() - std::chrono::seconds(1)).time_since_epoch().count();
    for (int phase : {Connection::Idle, Connection::Waiting}) {
        std::vector<Connection*> candidates;
        for (Connection* connection : open_)
            if (connection->phase == phase &&
                (phase == Connection::Idle || connection->since < slowBefore))
                candidates.push_back(connection);
        std::sort(candidates.begin(), candidates.end(), [](Connection* a, Connection* b) {
            return a->since.load() < b->since.load();
        });
        for (Connection* connection : candidates) {
            int expected = phase;
            if (!connection->phase.compare_exchange_strong(expected, Connection::Evicted))
                continue;
            // Its thread wakes from its wait; the socket is closed there, after forget().
            ::shutdown(connection->socket, SHUT_RDWR);
            ++evictions_;
            return true;
        }
    }
    return false;
}

// An answer sent without the library, then a graceful close: what the client sent is read a
// moment longer, so that closing does not reset the connection before it has read the answer.
void GuardedServer::refuse(socket_t socket, const char* answer, bool wait) {
    std::size_t length = std::strlen(answer);
    if (!wait) {
        (void)::send(socket, answer, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        return;
    }
    if (waitFor(socket, POLLOUT, 1000) > 0) (void)::send(socket, answer, length, MSG_NOSIGNAL);
    ::shutdown(socket, SHUT_WR);
    char sink[4096];
    auto until = Clock::now() + std::chrono::milliseconds(200);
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
    if (stream.buffered()) return true;
    auto until = Clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
        int wait = std::min(millisecondsUntil(until), 100);
        int ready = stream.waitMarked(Connection::Idle, wait);
        if (ready != 0) return ready > 0;
        if (Clock::now() >= until) return false;
    }
    return false;
}

bool GuardedServer::process_and_close_socket(socket_t socket) {
    auto milliseconds = [](time_t seconds, time_t microseconds) {
        return static_cast<int>(seconds * 1000 + microseconds / 1000);
    };
    Connection connection;
    connection.socket = socket;
    connection.since = Clock::now().time_since_epoch().count();
    ClientStream stream(*this, connection, socket,
                        milliseconds(read_timeout_sec_, read_timeout_usec_),
                        milliseconds(write_timeout_sec_, write_timeout_usec_));
    const std::string client = stream.peerIp();
    threadPeer = client;
    auto event = [&](int status, const std::string& what) {
        if (log_) log_(client, status, what);
    };
    bool ok = false;
    if (waitingRoomFull) {
        refuse(socket, kBusy, false);
        event(503, "too many connections waiting: refused");
    } else if (!admit(client)) {
        refuse(socket, kTooManyFromYou, true);
        event(503, "too many connections from this address: refused");
    } else {
        enter(&connection);
        for (std::size_t left = keep_alive_max_count_; left > 0 && waitForRequest(stream); --left) {
            bool closed = false;
            stream.startRequest(limits_.requestSeconds);
            std::size_t lines = 0;
            auto header = stream.readHeader(limits_.headerBytes, limits_.headerLines, lines);
            if (header == ClientStream::Header::TooLarge) {
                forget(&connection);
                refuse(socket, kHeaderTooLarge, true);
                event(431, "header block past " + std::to_string(limits_.headerLines) +
                               " lines or " + std::to_string(limits_.headerBytes) +
                               " bytes: refused");
                break;
            }
            if (header == ClientStream::Header::Malformed)
                event(0, "malformed request: the connection ended within the header");
            if (header != ClientStream::Header::Complete && !stream.expired()) break;
            if (header == ClientStream::Header::Complete) {
                closeRequested = false;
                ok = process_request(stream, left == 1, closed, nullptr);
            }
            stream.endRequest();
            if (stream.expired()) {
                event(0, "request not complete within " + std::to_string(limits_.requestSeconds) +
                             " s: connection closed");
                break;
            }
            if (closeRequested) {
                closeRequested = false;
                forget(&connection);
                refuse(socket, "", true);
                break;
            }
            if (!ok || closed) break;
        }
        forget(&connection);
        if (stream.evicted()) event(0, "connection closed to make room for others");
        leave(client);
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return ok;
}

}  // namespace zavelle::server
