/*
 * Puts a header reader in front of httplib's request threads, so that a thread is taken only once
 * a whole header block has arrived. process_and_close_socket() counts an accepted connection under
 * its address and hands it to the pool, whose reader polls it, bounds and edits its header and
 * queues it. A request thread then runs serve(), where the library reads through ClientStream, and
 * the connection goes back to the reader or is closed. The pool's mutex may be held while the
 * server's is taken, so nothing holding the server's may call into the pool.
 */
#include "http/GuardedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <thread>

#include "http/Metrics.h"

namespace zavelle::server {

using Clock = std::chrono::steady_clock;

namespace {

// serve() sets these three for each request, and the static functions of GuardedServer read them,
// so those mean something only on the thread that is handling the request.
thread_local bool closeRequested = false;
thread_local Clock::time_point firstByte{};
thread_local std::string threadPeer;

// Content-Length counts the body with its line end, here 38 + 2 = 40; a changed text needs a
// changed number.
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
    // 0.2 ms left gives 1. A time already past gives 0, since poll() takes a negative timeout as
    // no limit.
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
        // A hang-up or an error counts as ready too: the caller's next recv() or send() then
        // learns what happened, instead of the wait running to its end.
        return (poller.revents & (events | POLLHUP | POLLERR)) ? 1 : 0;
    }
}

// On failure ip and port keep what they had, so a new connection's address stays empty. The
// numeric flags keep getnameinfo() from asking a name server, which would hold up the accepting
// thread.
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
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The header's name in a line "Name: value", lower case; empty for the request line.
std::string headerName(std::string_view line) {
    std::size_t colon = line.find(':');
    // In "GET /a:b HTTP/1.1" the space at 3 comes before the colon at 6, so it is no header; in
    // "Range: x" the colon comes first and the name is "range".
    if (colon == std::string_view::npos || line.find(' ') < colon) return {};
    std::string name(line.substr(0, colon));
    // tolower() is undefined for a negative char, hence the cast through unsigned char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Never blocks, as it runs on the accepting thread and on the reader, which serve all clients;
// what does not fit in the socket's buffer is lost. MSG_NOSIGNAL keeps a client that has gone from
// raising SIGPIPE.
void sendNow(int socket, const char* answer) {
    (void)::send(socket, answer, std::strlen(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

// One client's connection, in one place at a time: in the reader's waiting_, in jobs_, or with the
// request thread that runs serve(). The shared pointer carries it through these hand-overs.
// Destroying it does not close the socket or release the count of its address;
// GuardedPool::close() does both.
struct GuardedServer::Connection {
    // Where it is: with the header reader (waiting for a request, reading its header, or
    // read to its end before closing), or on a request thread (working, or waiting there
    // for the client, when it may be taken back).
    enum Phase : int { Idle, Header, Draining, Working, Waiting, Evicted };
    int socket = -1;
    std::string peer, local, client;
    int peerPort = 0, localPort = 0;
    std::string data;  // read and not yet taken
    // Bytes of data before this index are taken already and stay until compact() drops them.
    std::size_t begin = 0;
    // Atomic because the request thread switches between Working and Waiting without the pool's
    // lock, while takeBackThread() may turn Waiting into Evicted.
    std::atomic<int> phase{Idle};
    Clock::time_point since{};     // the request's first byte, or the idle wait's start
    Clock::time_point deadline{};  // of the request, the idle wait or the draining
    std::size_t served = 0;
    std::size_t drained = 0;
    bool check = false;  // bytes in the buffer the reader has not looked at

    bool buffered() const { return begin < data.size(); }
    // Room at the buffer's end, what was taken dropped.
    void compact() {
        if (begin == data.size()) {
            data.clear();
            begin = 0;
        } else if (begin > 0 && begin >= data.size() / 2) {
            // Erasing only when at least half is taken means that no more bytes are moved than are
            // dropped: with 3000 of 4000 taken, 1000 move.
            data.erase(0, begin);
            begin = 0;
        }
    }
};

namespace {

using Connection = GuardedServer::Connection;

enum class HeaderState { Partial, Complete, TooLarge };

// Whether the buffer holds a whole header block, within the bounds; `end` is where it ends.
HeaderState scanHeader(const Connection& connection, std::size_t maxBytes, int maxLines,
                       std::size_t& end) {
    // A header block ends at a line feed followed by an empty line, with or without a carriage
    // return. In "GET / HTTP/1.1", "Host: x" and the empty line, the second line feed ends the
    // scan: lines is 2, and the empty line makes it 3 against maxLines.
    const std::string& data = connection.data;
    int lines = 0;
    for (std::size_t i = connection.begin; i < data.size(); ++i) {
        if (data[i] != '\n') continue;
        ++lines;
        std::size_t stop = 0;
        if (i + 1 < data.size() && data[i + 1] == '\n')
            stop = i + 2;
        else if (i + 2 < data.size() && data[i + 1] == '\r' && data[i + 2] == '\n')
            stop = i + 3;
        // An ordinary line end, or the empty line has not arrived in full yet; a later call scans
        // again from begin.
        if (stop == 0) continue;
        if (stop - connection.begin > maxBytes || lines + 1 > maxLines)
            return HeaderState::TooLarge;
        end = stop;
        return HeaderState::Complete;
    }
    // Without an end in sight the bounds apply all the same, so a header that never ends is
    // refused as soon as it passes one of them.
    if (data.size() - connection.begin > maxBytes || lines > maxLines) return HeaderState::TooLarge;
    return HeaderState::Partial;
}

}  // namespace

// A connection's socket for the library, buffered, with the read and write timeouts for
// each call and the request's deadline over all reads.
class ClientStream : public httplib::Stream {
  public:
    ClientStream(Connection& connection, int readMs, int writeMs)
        : connection_(connection), readMs_(readMs), writeMs_(writeMs) {}

    bool expired() const { return expired_; }
    bool evicted() const { return evicted_; }

    // Buffered bytes count as readable without asking the socket, which may have nothing more to
    // announce.
    bool is_readable() const override { return connection_.buffered() || waitReadable() > 0; }
    // Waiting to write leaves the phase at Working, so takeBackThread() does not pick a thread for
    // being held up in its answer.
    bool is_writable() const override { return waitFor(connection_.socket, POLLOUT, writeMs_) > 0; }

    ssize_t read(char* out, size_t size) override {
        // What the reader has received beyond the header is still in the buffer and must be handed
        // out before the socket is read again.
        if (!connection_.buffered()) {
            if (waitReadable() <= 0) return -1;
            // Nothing is buffered here, so this empties the buffer and a long body does not pile
            // up in it.
            connection_.compact();
            char chunk[4096];
            ssize_t n;
            do {
                n = ::recv(connection_.socket, chunk, sizeof chunk, 0);
            } while (n < 0 && errno == EINTR);
            // 0, the client's end of stream, and -1 go to the library as they are.
            if (n <= 0) return n;
            connection_.data.append(chunk, static_cast<std::size_t>(n));
        }
        // May be less than asked for: with 100 bytes buffered and 4096 wanted, 100 are returned at
        // once and the library calls again for more.
        std::size_t taken = std::min(size, connection_.data.size() - connection_.begin);
        std::memcpy(out, connection_.data.data() + connection_.begin, taken);
        connection_.begin += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(const char* data, size_t size) override {
        if (!is_writable()) return -1;
        ssize_t n;
        do {
            n = ::send(connection_.socket, data, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        // The address may be one that a trusted proxy forwarded, as prepare() chose it; the port
        // is still that of the socket's own peer.
        ip = connection_.client;
        port = connection_.peerPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = connection_.local;
        port = connection_.localPort;
    }
    socket_t socket() const override { return connection_.socket; }

  private:
    // The read timeout, cut short by the request's deadline; marked as waiting meanwhile,
    // so that the thread may be taken back. 1: readable, 0: timed out, -1: failed.
    int waitReadable() const {
        int wait = readMs_;
        bool cut = false;
        int left = millisecondsUntil(connection_.deadline);
        // With a read timeout of 5000 ms and 1200 ms left of the request, the wait is 1200 and cut
        // is set, so that running out of time counts as the request's deadline and not as a mere
        // read timeout.
        if (left <= wait) {
            wait = left;
            cut = true;
        }
        if (wait <= 0) {
            expired_ = expired_ || cut;
            return 0;
        }
        int expected = Connection::Working;
        // Fails once the phase is Evicted from an earlier wait, so every later wait of the same
        // request ends here at once.
        if (!connection_.phase.compare_exchange_strong(expected, Connection::Waiting)) {
            evicted_ = true;
            return -1;
        }
        int ready = waitFor(connection_.socket, POLLIN, wait);
        expected = Connection::Waiting;
        // An exchange and not a plain store: takeBackThread() may have set Evicted during the
        // wait, and a store would wipe that out. Its shutdown of the socket is what ended the poll
        // early.
        if (!connection_.phase.compare_exchange_strong(expected, Connection::Working)) {
            evicted_ = true;
            return -1;
        }
        if (ready == 0 && cut) expired_ = true;
        return ready;
    }

    Connection& connection_;
    int readMs_;
    int writeMs_;
    // Mutable because is_readable() is const in the library's interface and yet has to record how
    // its wait ended; serve() reads both flags after the request.
    mutable bool expired_ = false;
    mutable bool evicted_ = false;
};

// The request threads, the requests waiting for one, and the header reader with the
// connections it waits on.
class GuardedPool : public httplib::TaskQueue {
  public:
    GuardedPool(GuardedServer& server, int threads) : server_(server) {
        // Without the pipe the reader still works: poll() skips a negative descriptor, nudge()
        // does nothing, and news waits for the next round, a second at most.
        if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
        for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
        reader_ = std::thread([this] { read(); });
        std::lock_guard<std::mutex> lock(server_.mutex_);
        // Set last, with all threads started: until then process_and_close_socket() finds no pool
        // and refuses the connection.
        server_.pool_ = this;
    }
    // shutdown() must have joined the threads before: destroying a std::thread that is still
    // joinable ends the process.
    ~GuardedPool() override {
        {
            std::lock_guard<std::mutex> lock(server_.mutex_);
            server_.pool_ = nullptr;
        }
        for (int fd : wake_)
            if (fd >= 0) ::close(fd);
    }

    // The library's accepting loop hands over a new connection: it is served here at once
    // (that only queues it for the reader).
    void enqueue(std::function<void()> task) override { task(); }

    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        nudge();
        ready_.notify_all();
        // Request threads finish what is in jobs_ before they return, so requests already queued
        // are still answered. The reader queues nothing more once it has seen stopping_.
        for (auto& thread : threads_) thread.join();
        reader_.join();
        // What came back from the request threads after the reader ended.
        std::lock_guard<std::mutex> lock(mutex_);
        // Connections given back to be drained are among these; they are closed without the rest
        // of their wait.
        for (auto& connection : waiting_) close(*connection);
        waiting_.clear();
    }

    // A new connection; false when there is no room (the caller refuses it).
    bool take(std::shared_ptr<Connection> connection) {
        // On false the connection is not kept here, and closing its socket and releasing its count
        // stay with the caller.
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return false;
        // Connections marked for eviction still stand in waiting_ but no longer count. With a
        // limit of 100 and 100 held, makeRoom() marks one and the new one is added: 101 listed,
        // 100 held. Those on a request thread are not counted.
        std::size_t held = waiting_.size() + jobs_.size() - evicting_;
        if (held >= static_cast<std::size_t>(server_.limits_.waitingConnections) && !makeRoom())
            return false;
        connection->phase = Connection::Idle;
        connection->since = Clock::now();
        connection->deadline =
            connection->since + std::chrono::seconds(server_.keep_alive_timeout_sec_);
        waiting_.push_back(std::move(connection));
        nudge();
        return true;
    }

    // From a request thread: the connection waits for its next request again, or is read to
    // its end and closed (`drain`).
    void giveBack(std::shared_ptr<Connection> connection, bool drain) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taken off busy_ before the reader gets it, so that takeBackThread() no longer considers
        // it.
        busy_.erase(std::remove(busy_.begin(), busy_.end(), connection.get()), busy_.end());
        auto now = Clock::now();
        connection->since = now;
        if (drain) {
            // Closing with unread input would reset the connection, and the client could lose the
            // end of the answer. So only the sending side is shut, and the reader discards input
            // until the client closes, 500 ms pass or more than 64 KiB came.
            connection->phase = Connection::Draining;
            ::shutdown(connection->socket, SHUT_WR);
            connection->deadline = now + std::chrono::milliseconds(500);
        } else {
            connection->phase = Connection::Idle;
            connection->deadline = now + std::chrono::seconds(server_.keep_alive_timeout_sec_);
            // The client may have sent its next request along with the last one. Those bytes are
            // already out of the socket, so poll() would not report them; check makes the reader
            // look without waiting.
            connection->check = connection->buffered();
        }
        // The reader may have ended already. A connection to be drained is still added below, and
        // shutdown() closes it after joining the threads.
        if (stopping_ && !drain) {
            close(*connection);
            return;
        }
        waiting_.push_back(std::move(connection));
        nudge();
    }

    // For a connection that is not given back; it must come before close(), as busy_ holds plain
    // pointers.
    void finished(Connection* connection) {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_.erase(std::remove(busy_.begin(), busy_.end(), connection), busy_.end());
    }

    void close(Connection& connection) {
        // Makes a second call harmless, so the count of the address is released once for each
        // connection.
        if (connection.socket < 0) return;
        ::shutdown(connection.socket, SHUT_RDWR);
        ::close(connection.socket);
        connection.socket = -1;
        server_.leave(connection.peer);
    }

  private:
    void nudge() {
        // The pipe does not block: when it is full the write fails, and the bytes in it wake the
        // reader anyway.
        if (wake_[1] >= 0) (void)!::write(wake_[1], "x", 1);
    }

    // Under the lock: mark the oldest idle connection, else the header begun longest ago,
    // to be closed by the reader. False when there is none.
    bool makeRoom() {
        // Idle connections go first, as no request is lost with them; a begun header is given up
        // only when none is idle. Draining ones are never chosen, they end shortly by themselves.
        Connection* victim = nullptr;
        for (int phase : {Connection::Idle, Connection::Header}) {
            for (auto& connection : waiting_)
                if (connection->phase == phase && (!victim || connection->since < victim->since))
                    victim = connection.get();
            if (victim) break;
        }
        if (!victim) return false;
        // Only marked, not closed: the reader may be polling this descriptor without the lock, and
        // a closed number could be given to another connection meanwhile.
        victim->phase = Connection::Evicted;
        ++evicting_;
        nudge();
        return true;
    }

    // Under the lock, when requests wait and no thread is free: take back the thread that
    // has waited longest on a slow client (a second at least).
    void takeBackThread() {
        // With 3 jobs and 2 idle threads one job is short of a thread, and one thread is taken
        // back; with 2 jobs none is. A thread just notified still counts as idle until it holds
        // the lock, and its job still counts too.
        if (jobs_.size() <= idle_) return;
        auto before = Clock::now() - std::chrono::seconds(1);
        Connection* victim = nullptr;
        // since is the first byte of the request, so the choice falls on the oldest request among
        // the threads now waiting for input.
        for (Connection* connection : busy_)
            if (connection->phase == Connection::Waiting && connection->since < before &&
                (!victim || connection->since < victim->since))
                victim = connection;
        if (!victim) return;
        int expected = Connection::Waiting;
        // Fails when input arrived in between and the thread is working again; it is then left
        // alone. The socket is still open here, because a request thread must take this lock to
        // leave busy_ before it closes.
        if (victim->phase.compare_exchange_strong(expected, Connection::Evicted)) {
            // Its thread wakes from its wait and closes it.
            ::shutdown(victim->socket, SHUT_RDWR);
            Metrics::global().add("zavelle_http_connections_closed_total",
                                  {{"reason", "slow or idle"}});
        }
    }

    void queue(std::shared_ptr<Connection> connection) {
        // Set before a thread can take the job: waitReadable() expects Working and takes anything
        // else for an eviction.
        connection->phase = Connection::Working;
        jobs_.push_back(std::move(connection));
        Metrics::global().set("zavelle_http_requests_waiting", {},
                              static_cast<double>(jobs_.size()));
        ready_.notify_one();
        takeBackThread();
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // Counted only around the wait, and under the lock, so takeBackThread() sees exactly
            // the threads that can take a job.
            ++idle_;
            ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;  // stopping, nothing left
            auto connection = std::move(jobs_.front());
            jobs_.pop_front();
            busy_.push_back(connection.get());
            lock.unlock();
            // Without the lock, as a request may take long and the reader and the other threads
            // need it. The local shared pointer keeps the connection alive for the plain pointer
            // in busy_.
            server_.serve(connection);
            lock.lock();
        }
    }

    // Keep leaves it in waiting_, Serve moves it to jobs_, Close ends it.
    enum class Next { Keep, Serve, Close };

    // What the reader does with a connection it has bytes or news of.
    Next advance(Connection& connection, bool readable) {
        auto now = Clock::now();
        if (readable) {
            connection.compact();
            char chunk[4096];
            // At most 8 × 4096 bytes, 32 KiB, for one connection in a round, so that a fast sender
            // does not hold up the others; poll() reports what is left in the next round.
            for (int round = 0; round < 8; ++round) {
                ssize_t n = ::recv(connection.socket, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                if (n <= 0) {
                    // A client may close an idle connection at will, and that is not logged; only
                    // an end within a begun header is.
                    if (connection.phase == Connection::Header)
                        server_.event(connection.peer, 0,
                                      "malformed request: the connection ended within the header");
                    return Next::Close;
                }
                // Input is counted and thrown away here, never buffered.
                if (connection.phase == Connection::Draining) {
                    connection.drained += static_cast<std::size_t>(n);
                    if (connection.drained > 65536) return Next::Close;
                    continue;
                }
                connection.data.append(chunk, static_cast<std::size_t>(n));
                // Enough for scanHeader() to decide, so reading on would only fill memory.
                if (connection.data.size() - connection.begin > server_.limits_.headerBytes) break;
            }
        }
        if (connection.phase == Connection::Draining)
            return now < connection.deadline ? Next::Keep : Next::Close;
        if (connection.buffered() && connection.phase == Connection::Idle) {
            // A request's first byte: its deadline starts.
            connection.phase = Connection::Header;
            // The deadline is set once, at the first byte, and later bytes do not extend it.
            // ClientStream reads the body against the same deadline, so a client cannot stretch a
            // request by sending it slowly.
            connection.since = now;
            connection.deadline = now + std::chrono::seconds(server_.limits_.requestSeconds);
        }
        if (connection.phase == Connection::Header) {
            std::size_t end = 0;
            switch (scanHeader(connection, server_.limits_.headerBytes, server_.limits_.headerLines,
                               end)) {
                case HeaderState::Complete:
                    prepare(connection, end);
                    return Next::Serve;
                case HeaderState::TooLarge:
                    sendNow(connection.socket, kHeaderTooLarge);
                    server_.event(connection.peer, 431,
                                  "header block past " +
                                      std::to_string(server_.limits_.headerLines) + " lines or " +
                                      std::to_string(server_.limits_.headerBytes) +
                                      " bytes: refused");
                    // As in giveBack(), the connection is drained after the refusal so that the
                    // client can read it; what was buffered is of no more use.
                    connection.phase = Connection::Draining;
                    connection.drained = 0;
                    connection.data.clear();
                    connection.begin = 0;
                    ::shutdown(connection.socket, SHUT_WR);
                    connection.deadline = now + std::chrono::milliseconds(500);
                    return Next::Keep;
                case HeaderState::Partial:
                    break;
            }
        }
        // Looked at after the header, so a block completed just at its deadline is still served.
        // An idle connection that runs out of time is closed without a log entry.
        if (now >= connection.deadline) {
            if (connection.phase == Connection::Header) {
                server_.event(connection.peer, 0,
                              "request not complete within " +
                                  std::to_string(server_.limits_.requestSeconds) +
                                  " s: connection closed");
                Metrics::global().add("zavelle_http_connections_closed_total",
                                      {{"reason", "deadline"}});
            }
            return Next::Close;
        }
        return Next::Keep;
    }

    // The header block [begin, end) for the library: Range dropped, the forwarded address
    // taken from a trusted proxy.
    void prepare(Connection& connection, std::size_t end) {
        std::string& data = connection.data;
        std::string block;
        std::vector<std::string> forwarded;
        bool dropped = false;
        for (std::size_t at = connection.begin; at < end;) {
            std::size_t stop = data.find('\n', at);
            // Each line keeps its line feed, so the lines that are kept join into a block as it
            // was sent, with the empty line at its end.
            stop = stop == std::string::npos || stop >= end ? end : stop + 1;
            std::string_view line(data.data() + at, stop - at);
            std::string name = headerName(line);
            if (name == "range" || name == "if-range") {
                dropped = true;
            } else {
                if (name == "x-forwarded-for") {
                    std::string_view value = line.substr(line.find(':') + 1);
                    // Runs while from is at most the size, so an empty value still gives one empty
                    // entry, which is no address and leaves the peer's in place. Several such
                    // headers add to one list, in the order sent.
                    for (std::size_t from = 0; from <= value.size();) {
                        std::size_t comma = value.find(',', from);
                        if (comma == std::string_view::npos) comma = value.size();
                        forwarded.push_back(trim(value.substr(from, comma - from)));
                        from = comma + 1;
                    }
                }
                block.append(line);
            }
            at = stop;
        }
        // Body bytes already received after end stay behind the shorter block. The views into data
        // are invalid from here on; forwarded holds copies.
        if (dropped) data.replace(connection.begin, end - connection.begin, block);
        connection.client = connection.peer;
        if (!forwarded.empty() && server_.trusted(connection.peer)) {
            // The nearest address that is not one of our proxies: what is left of it the
            // client may have written itself.
            for (auto it = forwarded.rbegin(); it != forwarded.rend(); ++it) {
                if (server_.trusted(*it)) continue;
                if (isIpAddress(*it)) connection.client = *it;
                break;
            }
        }
    }

    void read() {
        std::unique_lock<std::mutex> lock(mutex_);
        std::vector<pollfd> pollers;
        std::vector<std::shared_ptr<Connection>> polled;
        for (;;) {
            if (stopping_) break;
            // Entry 0 is the pipe, so polled[i] belongs to pollers[i + 1].
            pollers.assign(1, pollfd{wake_[0], POLLIN, 0});
            polled.clear();
            auto next = Clock::now() + std::chrono::seconds(1);
            bool checkNow = false;
            for (auto& connection : waiting_) {
                pollers.push_back(pollfd{connection->socket, POLLIN, 0});
                // The copies keep the connections alive while the lock is released. Others may add
                // to waiting_ in that time, but only this thread removes from it while it runs.
                polled.push_back(connection);
                next = std::min(next, connection->deadline);
                checkNow =
                    checkNow || connection->check || connection->phase == Connection::Evicted;
            }
            lock.unlock();
            // At most a second, or until the nearest deadline; the least wait of 1 ms keeps the
            // loop from spinning.
            int wait = checkNow ? 0 : std::max(millisecondsUntil(next), 1);
            int n = ::poll(pollers.data(), pollers.size(), wait);
            if (n > 0 && (pollers[0].revents & POLLIN)) {
                char sink[256];
                // Emptied completely, or poll() would return at once in every later round. The
                // pipe does not block, so the loop ends when nothing is left.
                while (::read(wake_[0], sink, sizeof sink) > 0) {
                }
            }
            lock.lock();
            if (stopping_) break;
            for (std::size_t i = 0; i < polled.size(); ++i) {
                auto& connection = polled[i];
                bool keep = true;
                if (connection->phase == Connection::Evicted) {
                    // Paired with the increment in makeRoom(); the entry leaves waiting_ under the
                    // same lock, so the count in take() stays right.
                    --evicting_;
                    server_.event(connection->peer, 0, "connection closed to make room for others");
                    Metrics::global().add("zavelle_http_connections_closed_total",
                                          {{"reason", "slow or idle"}});
                    keep = false;
                } else {
                    bool readable =
                        n > 0 && (pollers[i + 1].revents & (POLLIN | POLLHUP | POLLERR));
                    connection->check = false;
                    // Called without news as well, since deadlines and bytes already buffered need
                    // a look in each round.
                    Next next = advance(*connection, readable);
                    if (next == Next::Serve) {
                        removeWaiting(connection.get());
                        queue(connection);
                        continue;
                    }
                    keep = next == Next::Keep;
                }
                if (!keep) {
                    removeWaiting(connection.get());
                    close(*connection);
                }
            }
            // Needed each round, not only when a job is queued: a thread's request may have passed
            // the one second only now, while the jobs still wait.
            takeBackThread();
        }
        for (auto& connection : waiting_) close(*connection);
        waiting_.clear();
    }

    void removeWaiting(Connection* connection) {
        waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                      [&](const auto& c) { return c.get() == connection; }),
                       waiting_.end());
    }

    GuardedServer& server_;
    // Guards the lists, the two counts and stopping_; server_.mutex_ may be taken under it by
    // close().
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::shared_ptr<Connection>> jobs_;
    std::vector<std::shared_ptr<Connection>> waiting_;  // with the reader
    std::vector<Connection*> busy_;                     // on a request thread
    std::vector<std::thread> threads_;
    std::thread reader_;
    // The reader polls the first end, nudge() writes to the second.
    int wake_[2] = {-1, -1};
    std::size_t idle_ = 0;
    // Entries of waiting_ marked Evicted that the reader has not closed yet.
    std::size_t evicting_ = 0;
    bool stopping_ = false;
};

GuardedServer::GuardedServer() {
    // The library calls this when it starts to listen and then owns the pool, so the number of
    // threads is the one set at that time.
    new_task_queue = [this] { return new GuardedPool(*this, limits_.threads); };
}

GuardedServer::~GuardedServer() = default;

// To be called before listening: the threads read limits_ and log_ without a lock.
void GuardedServer::setGuards(GuardLimits limits, EventLog log) {
    limits_ = std::move(limits);
    log_ = std::move(log);
}

// Takes effect in serve() once the answer is written: the connection is then drained and closed
// instead of kept.
void GuardedServer::closeAfterResponse() { closeRequested = true; }
Clock::time_point GuardedServer::requestStart() { return firstByte; }
std::string GuardedServer::peerAddress() { return threadPeer; }

// Called from the accepting thread, the reader and the request threads, from the reader with the
// pool's lock held; so the log must bear calls at the same time and must not wait for the pool.
void GuardedServer::event(const std::string& client, int status, const std::string& what) {
    if (log_) log_(client, status, what);
}

bool GuardedServer::trusted(const std::string& address) const {
    return std::find(limits_.trustedProxies.begin(), limits_.trustedProxies.end(), address) !=
           limits_.trustedProxies.end();
}

int GuardedServer::connections(const std::string& client) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = connections_.find(client);
    return found == connections_.end() ? 0 : found->second;
}

// Each true must be matched by one leave(). With a limit of 2 the third connection finds held at 2
// and is refused; a limit of 0 turns the check off.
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
    // Erased at zero, so the map does not grow with every address ever seen.
    if (found != connections_.end() && --found->second <= 0) connections_.erase(found);
}

// On the accepting thread: the connection goes to the header reader, or is refused at once.
bool GuardedServer::process_and_close_socket(socket_t socket) {
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    addressOf(socket, true, connection->peer, connection->peerPort);
    addressOf(socket, false, connection->local, connection->localPort);
    const char* refusal = nullptr;
    std::string why;
    // Counted before the pool gets it: from take() on another thread may close the connection and
    // release the count at any time.
    if (!admit(connection->peer)) {
        refusal = kTooManyFromYou;
        why = "too many connections from this address: refused";
    } else if (!pool_ || !pool_->take(connection)) {
        // The pool did not keep it, so its close() will not release the count.
        leave(connection->peer);
        refusal = kBusy;
        why = "too many connections waiting: refused";
    }
    if (refusal) {
        sendNow(socket, refusal);
        ::shutdown(socket, SHUT_WR);
        // Read what the client sent a moment, so that closing does not reset the connection
        // before it has read the answer; briefly, on this thread.
        char sink[4096];
        // One fixed end for the whole loop, so a client that keeps sending cannot hold the
        // accepting thread longer than about 20 ms.
        auto until = Clock::now() + std::chrono::milliseconds(20);
        while (waitFor(socket, POLLIN, millisecondsUntil(until)) > 0 &&
               ::recv(socket, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        ::close(socket);
        event(connection->peer, 503, why);
    }
    return true;
}

void GuardedServer::serve(const std::shared_ptr<Connection>& connection) {
    auto milliseconds = [](time_t seconds, time_t microseconds) {
        return static_cast<int>(seconds * 1000 + microseconds / 1000);
    };
    ClientStream stream(*connection, milliseconds(read_timeout_sec_, read_timeout_usec_),
                        milliseconds(write_timeout_sec_, write_timeout_usec_));
    threadPeer = connection->peer;
    firstByte = connection->since;
    closeRequested = false;
    bool closed = false;
    ++connection->served;
    // With a maximum of 100 the 100th request is the last; the library is told beforehand, so that
    // its answer can announce the close.
    bool last = connection->served >= keep_alive_max_count_;
    bool ok = process_request(stream, last, closed, nullptr);
    // Belongs to this request only; prepare() sets it anew for the next.
    connection->client.clear();
    if (stream.expired()) {
        event(connection->peer, 0,
              "request not complete within " + std::to_string(limits_.requestSeconds) +
                  " s: connection closed");
        Metrics::global().add("zavelle_http_connections_closed_total", {{"reason", "deadline"}});
    } else if (stream.evicted()) {
        // takeBackThread() has counted this one in the metrics already, so it is only logged here.
        event(connection->peer, 0, "connection closed to make room for others");
    }
    // Kept only if nothing ended it: a failed or closing request, the last one allowed, a
    // deadline, an eviction, or a server that has stopped listening.
    bool open = ok && !closed && !last && !stream.expired() && !stream.evicted() &&
                svr_sock_ != INVALID_SOCKET;
    if (closeRequested || (open)) {
        // From here the reader may already be using or closing the connection, so nothing below
        // may touch it.
        pool_->giveBack(connection, closeRequested);
        closeRequested = false;
        return;
    }
    // In this order: after finished() no other thread can reach the connection through busy_, and
    // its socket can be closed without the lock.
    pool_->finished(connection.get());
    pool_->close(*connection);
}

}  // namespace zavelle::server
