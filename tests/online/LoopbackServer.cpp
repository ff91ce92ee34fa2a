#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zavelle::testing {

namespace {

int remainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 100));
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void sendAll(int socket, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
    std::string wanted = lower(name) + ":";
    for (const std::string& line : headers) {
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
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        listener_ = -1;
        return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

LoopbackServer::~LoopbackServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

std::vector<RecordedRequest> LoopbackServer::requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::uint16_t LoopbackServer::closedPort() {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

void LoopbackServer::run() {
    while (!stop_) {
        int wait = remainingMs(deadline_);
        if (wait == 0) break;
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, wait) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        serve(client);
        ::close(client);
    }
}

void LoopbackServer::serve(int client) {
    std::string data;
    std::size_t headerEnd = std::string::npos;
    std::size_t contentLength = 0;
    char buffer[4096];
    // Read the head, then as many body bytes as Content-Length says.
    while (!stop_ && remainingMs(deadline_) > 0) {
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
        pollfd ready{client, POLLIN, 0};
        if (::poll(&ready, 1, remainingMs(deadline_)) <= 0) continue;
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
        if (headerEnd == std::string::npos &&
            (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            std::string head = lower(data.substr(0, headerEnd));
            std::size_t at = head.find("\r\ncontent-length:");
            if (at != std::string::npos) contentLength = std::stoul(head.substr(at + 17));
        }
    }
    if (headerEnd == std::string::npos) return;
    RecordedRequest request;
    std::size_t lineEnd = data.find("\r\n");
    std::string requestLine = data.substr(0, lineEnd);
    std::size_t space1 = requestLine.find(' ');
    std::size_t space2 = requestLine.find(' ', space1 + 1);
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    for (std::size_t at = lineEnd + 2; at < headerEnd;) {
        std::size_t next = data.find("\r\n", at);
        request.headers.push_back(data.substr(at, next - at));
        at = next + 2;
    }
    request.body = data.substr(headerEnd + 4, contentLength);
    {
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
                pollfd ready{client, POLLIN, 0};
                if (::poll(&ready, 1, remainingMs(deadline_)) > 0 &&
                    ::recv(client, buffer, sizeof buffer, 0) <= 0)
                    break;
            }
            break;
    }
}

}  // namespace zavelle::testing
