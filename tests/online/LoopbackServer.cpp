/*
 * Plays the server side of HTTP over plain sockets, on a thread that the constructor starts. The
 * thread waits for a client, reads one request, stores it under the mutex, answers according to
 * the mode and closes the connection before it accepts the next. Waits for a connection or for
 * data are cut into slices of at most 100 ms, so that the stop flag and the deadline are checked
 * between them. Tests see the stored requests as a copy taken under the same mutex.
 */
#include "LoopbackServer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zavelle::testing {

namespace {

// The few socket calls that differ between the two systems.
#ifdef _WIN32
struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};
LoopbackServer::Socket openSocket() {
    // Built on the first call and destroyed at program exit, so Winsock is started before the
    // first socket is made.
    static Winsock winsock;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return s == INVALID_SOCKET ? -1 : static_cast<LoopbackServer::Socket>(s);
}
void closeSocket(LoopbackServer::Socket s) { ::closesocket(static_cast<SOCKET>(s)); }
LoopbackServer::Socket acceptSocket(LoopbackServer::Socket listener) {
    const SOCKET s = ::accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    return s == INVALID_SOCKET ? -1 : static_cast<LoopbackServer::Socket>(s);
}
// Waits up to `ms` for data (or a connection); true when there is some.
bool readable(LoopbackServer::Socket s, int ms) {
    WSAPOLLFD ready{static_cast<SOCKET>(s), POLLRDNORM, 0};
    return ::WSAPoll(&ready, 1, ms) > 0;
}
long sendSome(LoopbackServer::Socket s, const char* data, std::size_t size) {
    // Winsock takes the length as an int, so one call sends at most 1 MiB; sendAll loops for the
    // rest.
    return ::send(static_cast<SOCKET>(s), data,
                  static_cast<int>(std::min<std::size_t>(size, 1 << 20)), 0);
}
long receiveSome(LoopbackServer::Socket s, char* buffer, std::size_t size) {
    return ::recv(static_cast<SOCKET>(s), buffer, static_cast<int>(size), 0);
}
using AddressLength = int;
#else
LoopbackServer::Socket openSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
void closeSocket(LoopbackServer::Socket s) { ::close(static_cast<int>(s)); }
LoopbackServer::Socket acceptSocket(LoopbackServer::Socket listener) {
    return ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
}
bool readable(LoopbackServer::Socket s, int ms) {
    pollfd ready{static_cast<int>(s), POLLIN, 0};
    // A timeout (0) and a failure (-1) both read as "nothing yet"; the callers loop and check
    // their limits again.
    return ::poll(&ready, 1, ms) > 0;
}
long sendSome(LoopbackServer::Socket s, const char* data, std::size_t size) {
    // Without MSG_NOSIGNAL, writing to a client that has already closed would raise SIGPIPE and
    // end the test process.
    return ::send(static_cast<int>(s), data, size, MSG_NOSIGNAL);
}
long receiveSome(LoopbackServer::Socket s, char* buffer, std::size_t size) {
    return ::recv(static_cast<int>(s), buffer, size, 0);
}
using AddressLength = socklen_t;
#endif

// Port 0 lets the system pick a free port; getsockname then writes the chosen one into `address`,
// in network byte order, so callers convert it with ntohs.
bool bindLoopback(LoopbackServer::Socket s, sockaddr_in& address) {
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    AddressLength length = sizeof address;
    auto* raw = reinterpret_cast<sockaddr*>(&address);
#ifdef _WIN32
    const SOCKET handle = static_cast<SOCKET>(s);
#else
    const int handle = static_cast<int>(s);
#endif
    return ::bind(handle, raw, sizeof address) == 0 && ::getsockname(handle, raw, &length) == 0;
}

// The next wait slice: 20 s left gives 100, 40 ms left gives 40. Less than 1 ms is cut to 0, which
// callers take as time over.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 100));
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void sendAll(LoopbackServer::Socket socket, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const long n = sendSome(socket, data.data() + sent, data.size() - sent);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
    std::string wanted = lower(name) + ":";
    for (const std::string& line : headers) {
        // The colon is part of the comparison, so "Host" does not match "Hostname: x". The first
        // match wins, and a missing header gives the same empty string as an empty one.
        if (lower(line.substr(0, wanted.size())) == wanted) {
            std::string value = line.substr(wanted.size());
            value.erase(0, value.find_first_not_of(' '));
            return value;
        }
    }
    return {};
}

LoopbackServer::LoopbackServer(Mode mode, std::string body, int status,
                               std::chrono::seconds lifetime)
    : mode_(mode),
      body_(std::move(body)),
      status_(status),
      deadline_(std::chrono::steady_clock::now() + lifetime) {
    listener_ = openSocket();
    if (listener_ < 0) return;
    sockaddr_in address{};
#ifdef _WIN32
    const bool listening =
        bindLoopback(listener_, address) && ::listen(static_cast<SOCKET>(listener_), 8) == 0;
#else
    const bool listening =
        bindLoopback(listener_, address) && ::listen(static_cast<int>(listener_), 8) == 0;
#endif
    if (!listening) {
        closeSocket(listener_);
        listener_ = -1;
        return;
    }
    // The thread starts last, once the port and listener are in place. The early returns above
    // leave port_ at 0, which started() reports as failure.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
    stop_ = true;
    // The thread polls listener_ until it is joined, so the socket may only be closed afterwards.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) closeSocket(listener_);
}

std::vector<RecordedRequest> LoopbackServer::requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// The socket is bound but never listens, so a connection to the port is refused while nobody else
// takes it. Returns 0 on failure.
std::uint16_t LoopbackServer::closedPort() {
    const Socket s = openSocket();
    if (s < 0) return 0;
    sockaddr_in address{};
    const bool bound = bindLoopback(s, address);
    closeSocket(s);
    return bound ? ntohs(address.sin_port) : 0;
}

void LoopbackServer::run() {
    while (!stop_) {
        int wait = remainingMs(deadline_);
        if (wait == 0) break;
        if (!readable(listener_, wait)) continue;
        const Socket client = acceptSocket(listener_);
        if (client < 0) continue;
        serve(client);
        closeSocket(client);
    }
}

void LoopbackServer::serve(Socket client) {
    std::string data;
    std::size_t headerEnd = std::string::npos;
    std::size_t contentLength = 0;
    char buffer[4096];
    // Read the head, then as many body bytes as Content-Length says.
    while (!stop_ && remainingMs(deadline_) > 0) {
        // The 4 is the blank line's "\r\n\r\n": with headerEnd 60 and a Content-Length of 5, the
        // request is complete at 69 bytes.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
        if (!readable(client, remainingMs(deadline_))) continue;
        const long n = receiveSome(client, buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        // Searches all data so far, not just the new piece, so an end mark split over two reads is
        // still found.
        if (headerEnd == std::string::npos &&
            (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            std::string head = lower(data.substr(0, headerEnd));
            std::size_t at = head.find("\r\ncontent-length:");
            // 17 is the length of the search text, line break included. Without the header the
            // length stays 0 and the body is empty.
            if (at != std::string::npos) contentLength = std::stoul(head.substr(at + 17));
        }
    }
    if (headerEnd == std::string::npos) return;
    RecordedRequest request;
    std::size_t lineEnd = data.find("\r\n");
    std::string requestLine = data.substr(0, lineEnd);
    std::size_t space1 = requestLine.find(' ');
    // For "GET /a?b HTTP/1.0" the spaces are at 3 and 8, so the target is the 4 characters from
    // position 4.
    std::size_t space2 = requestLine.find(' ', space1 + 1);
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    // The last header line ends exactly at headerEnd, which moves `at` past it and ends the loop.
    // With no headers, lineEnd equals headerEnd and the loop never runs.
    for (std::size_t at = lineEnd + 2; at < headerEnd;) {
        std::size_t next = data.find("\r\n", at);
        request.headers.push_back(data.substr(at, next - at));
        at = next + 2;
    }
    request.body = data.substr(headerEnd + 4, contentLength);
    {
        // Stored before the answer goes out, so a test that has its reply already finds the
        // request in requests().
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
    }
    switch (mode_) {
        case Mode::Reply:
            sendAll(client, "HTTP/1.0 " + std::to_string(status_) +
                                " Scripted\r\nContent-Type: text/plain\r\nContent-Length: " +
                                std::to_string(body_.size()) + "\r\n\r\n" + body_);
            break;
        case Mode::Raw:
            sendAll(client, body_);
            break;
        case Mode::Garbage:
            sendAll(client, std::string("\x01\xfe garbage \x7f\r\n\r\n", 16));
            break;
        case Mode::NeverAnswer:
            while (!stop_ && remainingMs(deadline_) > 0) {
                // Keeps reading so that a client hanging up (recv returns 0) ends the wait before
                // the deadline.
                if (readable(client, remainingMs(deadline_)) &&
                    receiveSome(client, buffer, sizeof buffer) <= 0)
                    break;
            }
            break;
    }
}

}  // namespace zavelle::testing
