#include "http/HttpServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "proto/Query.h"

namespace zavelle::server {

namespace {

// The request's start, for the time it took (the log runs on the request's own thread).
thread_local std::chrono::steady_clock::time_point requestStart;
thread_local bool requestStarted = false;

const std::vector<std::string_view> kSecretParameters = {"loginpassword", "password", "password2",
                                                         "token", "f3"};

std::string nowText() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(millis));
    return text;
}

// Printable ASCII only in the log (a target can hold anything).
std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

void writeAll(const std::string& line) {
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, data, left);
        if (n <= 0) return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

bool parseListenAddress(const std::string& text, ListenAddress& out) {
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.back() != ']' || host.size() < 3) return false;
        host = host.substr(1, host.size() - 2);
    }
    int port = 0;
    for (char c : text.substr(colon + 1)) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + (c - '0');
        if (port > 65535) return false;
    }
    out.host = host;
    out.port = port;
    return true;
}

std::string logLine(const std::string& time, const std::string& client, const std::string& method,
                    const std::string& target, int status, std::size_t bytes, double milliseconds,
                    const std::string& note) {
    char numbers[64];
    if (milliseconds >= 0)
        std::snprintf(numbers, sizeof numbers, " %d %zu %.1fms", status, bytes, milliseconds);
    else
        std::snprintf(numbers, sizeof numbers, " %d %zu -", status, bytes);
    std::string line = time + " " + printable(client) + " " + printable(method) + " " +
                       printable(redactTarget(target, kSecretParameters)) + numbers;
    if (!note.empty()) line += " " + printable(note);
    return line + "\n";
}

HttpServer::HttpServer(const ServerConfig& config, App& app) : config_(config), app_(app) {
    int threads = config_.threads;
    server_.new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<std::size_t>(threads));
    };
    server_.set_read_timeout(config_.readTimeoutSeconds, 0);
    server_.set_write_timeout(config_.writeTimeoutSeconds, 0);
    server_.set_keep_alive_timeout(config_.keepAliveSeconds);
    server_.set_keep_alive_max_count(static_cast<std::size_t>(config_.keepAliveRequests));
    // Proofs are the one larger body; every other request is held to maxBodyBytes below.
    server_.set_payload_max_length(std::max(config_.maxBodyBytes, config_.maxProofBytes));
    server_.setGuards(config_.requestSeconds, config_.connectionsPerClient,
                      [](const std::string& client, int status, const std::string& note) {
                          writeAll(logLine(nowText(), client, "-", "-", status, 0, -1, note));
                      });
    server_.set_tcp_nodelay(true);
    server_.set_default_headers({
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Content-Security-Policy",
         "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
         "frame-ancestors 'none'; base-uri 'none'"},
    });
    // Runs before the body is read: what is refused here is never read.
    server_.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            requestStart = std::chrono::steady_clock::now();
            requestStarted = true;
            App::takeLogNote();  // nothing left over from an earlier request on this thread
            // A compressed body could unpack past the size limit.
            if (request.has_header("Content-Encoding")) {
                response.status = 415;
                response.set_header("Connection", "close");
                response.set_content("compressed request bodies are not taken\n", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (request.method == "POST" && !request.has_header("Content-Length") &&
                request.get_header_value("Transfer-Encoding") != "chunked") {
                response.status = 411;
                response.set_header("Connection", "close");
                response.set_content("a POST needs a Content-Length\n", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            std::size_t limit = request.path.rfind("/proof/", 0) == 0 ? config_.maxProofBytes
                                                                       : config_.maxBodyBytes;
            if (request.get_header_value<std::uint64_t>("Content-Length") > limit) {
                response.status = 413;
                response.set_header("Connection", "close");
                response.set_content("the request body is too large\n", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    server_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            response.status = 500;
            response.set_content("internal error\n", "text/plain");
        });
    server_.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        log(request, response);
    });
    server_.set_socket_options([this](int socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenSocket_ = socket;
    });
    app_.install(server_);
}

HttpServer::~HttpServer() {
    stop();
    if (maintenance_.joinable()) maintenance_.join();
}

bool HttpServer::bind(const ListenAddress& address, int& port, std::string& error) {
    if (address.port == 0) {
        port = server_.bind_to_any_port(address.host);
        if (port <= 0) {
            error = "cannot listen on " + address.host;
            return false;
        }
    } else {
        if (!server_.bind_to_port(address.host, address.port)) {
            error = "cannot listen on " + address.host + ":" + std::to_string(address.port);
            return false;
        }
        port = address.port;
    }
    // The library listens with a short queue; many clients connecting at once need a longer one.
    if (listenSocket_ >= 0) ::listen(listenSocket_, SOMAXCONN);
    return true;
}

bool HttpServer::run() {
    maintenance_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopped_) {
            lock.unlock();
            app_.cleanUp();
            App::takeLogNote();
            lock.lock();
            stopping_.wait_for(lock, std::chrono::minutes(10), [this] { return stopped_; });
        }
        // The library's stop works once its loop runs (a stop before that is lost) and must
        // be called once only: wait for the loop, then stop it.
        while (!listenReturned_) {
            if (server_.is_running()) {
                server_.stop();
                break;
            }
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lock.lock();
        }
    });
    bool ok = server_.listen_after_bind();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        listenReturned_ = true;
    }
    stopping_.notify_all();
    maintenance_.join();
    return ok;
}

void HttpServer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
}

void HttpServer::log(const httplib::Request& request, const httplib::Response& response) {
    double milliseconds = -1;
    if (requestStarted) {
        milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                 requestStart)
                           .count();
        requestStarted = false;
    }
    writeAll(logLine(nowText(), request.remote_addr, request.method, request.target,
                     response.status, response.body.size(), milliseconds, App::takeLogNote()));
}

}  // namespace zavelle::server
