/*
 * Puts the application behind the guarded cpp-httplib server: the constructor turns the
 * configuration into limits, response headers and hooks, bind opens the socket, and run blocks in
 * the accept loop until stop. A request passes the pre-routing hook, which judges it by its header
 * fields and path, then the routes that App installed, then log, which writes one line to standard
 * output and feeds the global metrics. The hook and log share requestStarted, which is per thread,
 * so both must run on the request's own thread. bind has to succeed before run is called. A
 * maintenance thread started by run does the periodic clean-up and is also what stops the library.
 */
#include "http/HttpServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "http/Metrics.h"
#include "proto/Query.h"

namespace zavelle::server {

namespace {

// Whether this thread's request was routed (the log runs on the request's own thread).
thread_local bool requestStarted = false;

// logLine hands these names to redactTarget, so a new query parameter that carries a secret must
// be added here to be masked in the log.
const std::vector<std::string_view> kSecretParameters = {"loginpassword", "password", "password2",
                                                         "token", "f3"};

// UTC with milliseconds: 1500 ms after the epoch gives 1970-01-01T00:00:01.500Z. strftime returns
// the length it wrote, and the fraction is appended at that offset.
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
        // Plain char may be signed; without the cast a byte such as 0xE9 would be negative and
        // fail the range test. A newline becomes \x0A, so a request cannot break its log entry
        // into two lines.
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
        // write may take only part of the line, so the loop goes on from where it stopped. On an
        // error the rest of the line is dropped, and the request is not affected.
        ssize_t n = ::write(STDOUT_FILENO, data, left);
        if (n <= 0) return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace

// Splits at the last colon, so the colons of a bracketed IPv6 address stay in the host:
// "[::1]:8080" gives host "::1" and port 8080. `out` is written only on success.
bool parseListenAddress(const std::string& text, ListenAddress& out) {
    std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        // The size test refuses "[]", which would leave an empty host.
        if (host.back() != ']' || host.size() < 3) return false;
        host = host.substr(1, host.size() - 2);
    }
    int port = 0;
    for (char c : text.substr(colon + 1)) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + (c - '0');
        // Tested after each digit, so the number cannot overflow however long the text is: "70000"
        // fails at its fifth digit.
        if (port > 65535) return false;
    }
    out.host = host;
    out.port = port;
    return true;
}

// A negative `milliseconds` means that no duration is known and prints "-", which is what the
// guard events use. The target is redacted before it is escaped, so redactTarget sees it as the
// client sent it.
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

// Keeps references to `config` and `app`, so both must outlive the server.
HttpServer::HttpServer(const ServerConfig& config, App& app) : config_(config), app_(app) {
    server_.set_read_timeout(config_.readTimeoutSeconds, 0);
    server_.set_write_timeout(config_.writeTimeoutSeconds, 0);
    server_.set_keep_alive_timeout(config_.keepAliveSeconds);
    server_.set_keep_alive_max_count(static_cast<std::size_t>(config_.keepAliveRequests));
    // Proofs are the one larger body; every other request is held to maxBodyBytes below.
    server_.set_payload_max_length(std::max(config_.maxBodyBytes, config_.maxProofBytes));
    auto& metrics = Metrics::global();
    // Metrics::add does not set a family's type, so the counters get theirs here, before the first
    // request can count.
    metrics.describe("zavelle_http_requests_total", "counter",
                     "Requests answered, by route (\"-\": refused before it was read) and status.");
    metrics.describe("zavelle_http_request_duration_seconds", "histogram",
                     "Time from a request's first byte to its answer, by route.");
    metrics.describe("zavelle_http_connections_closed_total", "counter",
                     "Connections closed by the server: past the request deadline, or slow or "
                     "idle to make room for others.");
    metrics.describe("zavelle_registrations_total", "counter",
                     "Score registrations stored, verified or refused, and malformed forms.");
    metrics.describe("zavelle_mails_total", "counter",
                     "Mails sent, refused by the daily limit, or failed at the relay.");
    GuardLimits limits;
    limits.requestSeconds = config_.requestSeconds;
    limits.connectionsPerClient = config_.connectionsPerClient;
    limits.threads = config_.threads;
    limits.waitingConnections = config_.waitingConnections;
    limits.headerBytes = config_.maxHeaderBytes;
    limits.headerLines = config_.maxHeaderLines;
    limits.trustedProxies = config_.trustedProxies;
    server_.setGuards(
        std::move(limits), [](const std::string& client, int status, const std::string& note) {
            // Status 0 means that the connection was closed with no answer sent: it is logged, but
            // not counted among the requests answered.
            writeAll(logLine(nowText(), client, "-", "-", status, 0, -1, note));
            if (status != 0)
                Metrics::global().add("zavelle_http_requests_total",
                                      {{"route", "-"}, {"status", std::to_string(status)}});
        });
    server_.set_tcp_nodelay(true);
    // The policy starts from 'none' and opens only styles, images and form targets of the same
    // origin. A page that comes to need a script or a font will not get it until the policy names
    // it.
    server_.set_default_headers({
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Content-Security-Policy",
         "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
         "frame-ancestors 'none'; base-uri 'none'"},
    });
    // Runs before the body is read: what is refused here is never read.
    // Refused answers close the connection: the body they did not read must not be taken
    // for the next request.
    auto refuse = [](httplib::Response& response, int status, const char* text) {
        response.status = status;
        response.set_header("Connection", "close");
        response.set_content(text, "text/plain");
        // The header only tells the client; this call is what makes the server close its side.
        GuardedServer::closeAfterResponse();
        return httplib::Server::HandlerResponse::Handled;
    };
    std::size_t maxBody = config_.maxBodyBytes;
    std::size_t maxProof = config_.maxProofBytes;
    server_.set_pre_routing_handler(
        [refuse, maxBody, maxProof](const httplib::Request& request, httplib::Response& response) {
            // Tells log that the request was parsed and that its remote_addr can be used.
            requestStarted = true;
            App::takeLogNote();  // nothing left over from an earlier request on this thread
            // A compressed body could unpack past the size limit.
            if (request.has_header("Content-Encoding"))
                return refuse(response, 415, "compressed request bodies are not taken\n");
            bool hasLength = request.has_header("Content-Length");
            bool hasEncoding = request.has_header("Transfer-Encoding");
            // Both, or two lengths: a proxy in front may read the body otherwise than here.
            if (hasLength && (hasEncoding || request.get_header_value_count("Content-Length") > 1))
                return refuse(response, 400, "Content-Length with Transfer-Encoding\n");
            // The value is compared exactly, so a list such as "gzip, chunked" is refused too.
            if (hasEncoding && (request.get_header_value("Transfer-Encoding") != "chunked" ||
                                request.get_header_value_count("Transfer-Encoding") > 1))
                return refuse(response, 400, "only Transfer-Encoding: chunked is taken\n");
            if (hasLength) {
                const std::string& text = request.get_header_value("Content-Length");
                std::size_t length = 0;
                // Eighteen digits at most fit a 64-bit size_t, so the sum below cannot wrap. Once
                // a character is not a digit the flag stays false: "12a" is refused, and so is an
                // empty value.
                bool digits = !text.empty() && text.size() <= 18;
                for (char c : text) {
                    digits = digits && c >= '0' && c <= '9';
                    if (digits) length = length * 10 + static_cast<std::size_t>(c - '0');
                }
                if (!digits) return refuse(response, 400, "Content-Length is not a number\n");
                // Answered now, before any of the body is read.
                if (length > (request.path.rfind("/proof/", 0) == 0 ? maxProof : maxBody))
                    return refuse(response, 413, "the request body is too large\n");
            }
            if (request.method == "POST" && !hasLength && !hasEncoding)
                return refuse(response, 411, "a POST needs a Content-Length\n");
            // Unhandled lets the library go on to the body and the routes.
            return httplib::Server::HandlerResponse::Unhandled;
        });
    server_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            // The client gets a fixed text, since an exception's message can carry internal
            // detail.
            response.status = 500;
            response.set_content("internal error\n", "text/plain");
        });
    server_.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        log(request, response);
    });
    // The library calls this on the listening socket before binding it. Setting a callback
    // replaces the library's default one, so SO_REUSEADDR must be set here for a restart to bind
    // while old connections are still in TIME_WAIT. The descriptor is kept for the second listen
    // in bind.
    server_.set_socket_options([this](int socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listenSocket_ = socket;
    });
    app_.install(server_);
}

// run joins the thread itself, so there is usually nothing left to join. A std::thread destroyed
// while joinable would end the process.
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

// Blocks the caller in the accept loop. It ends in one of two ways: stop sets stopped_ and the
// maintenance thread then stops the library, or the loop returns by itself and the flags set below
// let that thread finish without stopping anything.
bool HttpServer::run() {
    maintenance_ = std::thread([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopped_) {
            // Unlocked during the clean-up, so stop does not have to wait for it to finish.
            lock.unlock();
            app_.cleanUp();
            // A note left by the clean-up belongs to no request.
            App::takeLogNote();
            lock.lock();
            // The condition is tested before sleeping, so a stop that came during the clean-up is
            // seen although its notification is already past.
            stopping_.wait_for(lock, std::chrono::minutes(10), [this] { return stopped_; });
        }
        // The library's stop works once its loop runs (a stop before that is lost) and must
        // be called once only: wait for the loop, then stop it.
        while (!listenReturned_) {
            if (server_.is_running()) {
                server_.stop();
                break;
            }
            // run needs the mutex to set listenReturned_; if this loop kept it and the accept loop
            // had failed to start, neither side could go on.
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lock.lock();
        }
    });
    bool ok = server_.listen_after_bind();
    {
        // Both flags are needed when the accept loop returns by itself: stopped_ ends the clean-up
        // loop and listenReturned_ ends the wait after it.
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        listenReturned_ = true;
    }
    // Without this the join could wait out the ten minutes of the clean-up pause.
    stopping_.notify_all();
    maintenance_.join();
    return ok;
}

// Only sets the flag and wakes the maintenance thread, so it returns before the server has
// stopped, and repeated calls do no harm. stopped_ is not reset: after a stop, a later run skips
// the clean-up and ends once its loop is up. It locks a mutex, so it must not be called from
// inside a signal handler.
void HttpServer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
}

void HttpServer::log(const httplib::Request& request, const httplib::Response& response) {
    // From the request's first byte: the header's arrival counts.
    double milliseconds = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - GuardedServer::requestStart())
                              .count();
    std::string note = App::takeLogNote();
    std::string client = request.remote_addr;
    // The library answers a request it cannot parse (400) before it knows the client.
    if (!requestStarted) {
        client = GuardedServer::peerAddress();
        if (note.empty() && response.status == 400) note = "malformed request";
    }
    // Cleared for the next request on this thread; otherwise a malformed one after a good one
    // would pass for routed and be logged without the peer's address.
    requestStarted = false;
    // A request that could not be parsed may have no method or target; "-" keeps the fields of the
    // line in place.
    writeAll(logLine(nowText(), client, request.method.empty() ? "-" : request.method,
                     request.target.empty() ? "-" : request.target, response.status,
                     response.body.size(), milliseconds, note));
    // Known routes by their path; anything else as one, so that no caller makes new series.
    std::string route = request.matches.empty() ? "other" : request.path;
    Metrics::global().add("zavelle_http_requests_total",
                          {{"route", route}, {"status", std::to_string(response.status)}});
    // The histogram is in seconds: 250 ms is recorded as 0.25.
    Metrics::global().observe("zavelle_http_request_duration_seconds", {{"route", route}},
                              milliseconds / 1000);
}

}  // namespace zavelle::server
