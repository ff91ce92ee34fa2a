// The HTTP side against hostile clients and for the operator, on both databases: header blocks
// without end, slow clients from several addresses, the waiting room, the request forms a
// proxy may read otherwise, the forwarded address, the log and /metrics.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "ServerFixture.h"
#include "http/Metrics.h"

namespace zavelle::server::test {
namespace {

using Clock = std::chrono::steady_clock;
using HttpGuardsTest = ServerFixture;

// What the server answers on a connection from `source` to `request`: everything it sends
// until it closes or `waitMs` pass.
std::string exchange(const char* source, int port, const std::string& request, int waitMs = 3000) {
    // A failed connection comes back as text, so a caller that compares the first 13 characters
    // with a status line fails there with a readable value.
    int socket = connectFrom(source, port);
    if (socket < 0) return "(no connection)";
    (void)::send(socket, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    // The deadline is fixed once, after the send, and each round waits for what is left of it: an
    // answer that trickles in byte by byte cannot stretch the reading much beyond waitMs.
    auto until = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        pollfd poller{socket, POLLIN, 0};
        // The sign of left has to be tested before the call, since poll() takes a negative timeout
        // as "wait for ever".
        if (left <= 0 || ::poll(&poller, 1, left) <= 0) break;
        char buffer[4096];
        ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        // 0 is the server's close, a negative value an error; either way the caller gets what came
        // before.
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(socket);
    return answer;
}

// Reads the second field of /proc/self/statm, the resident pages, and multiplies by the page size.
// The figure is for the whole process, so the tests' own buffers and threads count too. If the
// file cannot be read, the result is 0.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The search goes on one character after each hit, so overlapping hits count as well: "aa" is
// found twice in "aaa".
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST_P(HttpGuardsTest, HeaderBlockIsBoundedInLinesAndBytes) {
    // Builds a complete request; lineBytes is the length of each value, without name and line end.
    // "Connection: close" lets exchange() return when the server closes instead of sitting out its
    // deadline.
    auto headers = [](int lines, std::size_t lineBytes) {
        std::string block = "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
        for (int i = 0; i < lines; ++i)
            block += "X-" + std::to_string(i) + ": " + std::string(lineBytes, 'v') + "\r\n";
        return block + "\r\n";
    };
    // The refused cases take the two limits apart. 150 short lines are under 1.5 KB, so the number
    // of lines alone must stop them; one line of 20 KB must fall to the bytes alone; 200 lines of
    // 100 bytes are too much in both. The 90 lines, near 9.7 KB with names and line ends, must
    // still pass.
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    } cases[] = {
        {"90 lines, 9 KB", headers(90, 100), "HTTP/1.1 200 "},
        {"150 short lines", headers(150, 1), "HTTP/1.1 431 "},
        {"one line of 20 KB", headers(1, 20000), "HTTP/1.1 431 "},
        {"200 lines of 100 bytes", headers(200, 100), "HTTP/1.1 431 "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exchange("127.0.0.1", port_, c.request).substr(0, 13), c.status) << c.what;

    // 16 MB of header lines: answered 431 long before they are all sent.
    int socket = connectFrom("127.0.0.1", port_);
    ASSERT_GE(socket, 0);
    // Counts what send() accepted. Bytes still lying in socket buffers are included, so the server
    // may have read less than this.
    std::atomic<std::size_t> sent{0};
    // Sending needs a thread of its own: once the server stops reading, the buffers fill and
    // send() blocks, and the answer has to be read meanwhile.
    std::thread sender([&] {
        std::string start = "GET /healthz HTTP/1.1\r\nHost: x\r\n";
        (void)::send(socket, start.data(), start.size(), MSG_NOSIGNAL);
        // Whole lines of 63 bytes, 1041 of them, make a buffer just over 64 KB. Sent again and
        // again, it reads as one unbroken run of header lines with no empty line to end the block.
        std::string lines;
        while (lines.size() < 65536) lines += "X-Padding: " + std::string(50, 'p') + "\r\n";
        while (sent < (std::size_t{16} << 20)) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
            // SIGPIPE would end the whole test program.
            ssize_t n = ::send(socket, lines.data(), lines.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
        (void)::send(socket, "\r\n", 2, MSG_NOSIGNAL);
    });
    std::string answer;
    char buffer[4096];
    // Reads until the server closes, an error, or 20 s without a byte; the wait starts anew with
    // each piece received.
    for (pollfd poller{socket, POLLIN, 0}; ::poll(&poller, 1, 20000) > 0;) {
        ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::shutdown(socket, SHUT_RDWR);
    // The shutdown() before this makes a send() still blocked in the thread return, or the join
    // could hang. The close() must come after the join: a freed descriptor number could be given
    // to another socket while the thread still writes to it.
    sender.join();
    ::close(socket);
    EXPECT_EQ(answer.substr(0, 13), "HTTP/1.1 431 ") << answer.substr(0, 200);
    // The thread stops either at 16 MB or on a failed send, so a smaller count means the server
    // cut the connection in the middle of the block.
    EXPECT_LT(sent.load(), std::size_t{16} << 20) << "the whole block was read";
}

TEST_P(HttpGuardsTest, MemoryStaysFlatUnderEndlessHeaders) {
    // Three clients send small header lines as fast as they can, for 3 s or 8 MB each, and
    // start again when the server closes on them.
    std::size_t before = residentBytes(), peak = before;
    std::atomic<bool> done{false};
    std::vector<std::thread> attackers;
    for (int a = 0; a < 3; ++a)
        attackers.emplace_back([&, a] {
            std::string source = "127.0.0." + std::to_string(2 + a);
            std::string lines;
            while (lines.size() < 65536) lines += "X-a: b\r\n";
            // Kept across reconnections: the 8 MB are a client's whole output, not the allowance
            // of one connection. With full sends of 64 KB that is 128 rounds.
            std::size_t total = 0;
            while (!done && total < (std::size_t{8} << 20)) {
                int socket = connectFrom(source.c_str(), port_);
                if (socket < 0) return;
                const char start[] = "GET / HTTP/1.1\r\nHost: x\r\n";
                (void)::send(socket, start, sizeof start - 1, MSG_NOSIGNAL);
                while (!done && total < (std::size_t{8} << 20)) {
                    ssize_t n = ::send(socket, lines.data(), lines.size(), MSG_NOSIGNAL);
                    // The server has closed: leave the inner loop, close this end and let the
                    // outer loop connect again.
                    if (n <= 0) break;
                    total += static_cast<std::size_t>(n);
                }
                ::close(socket);
            }
        });
    // Sampled every 50 ms and kept as a maximum, since memory taken during the flood may be given
    // back before its end.
    for (auto until = Clock::now() + std::chrono::seconds(3); Clock::now() < until;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        peak = std::max(peak, residentBytes());
    }
    // The last sample comes before done is set, while clients that have not used up their 8 MB are
    // still sending.
    peak = std::max(peak, residentBytes());
    done = true;
    for (auto& attacker : attackers) attacker.join();
    // The three clients send about 24 MB at most, but as some 3 million lines of 8 bytes; a server
    // that kept each line as an entry of two strings would need far more than 32 MB. The unsigned
    // difference cannot wrap, because peak starts at before and never falls.
    EXPECT_LT(peak - before, std::size_t{32} << 20)
        << "resident memory grew from " << (before >> 20) << " MB to " << (peak >> 20) << " MB";
    auto answer = client().Get("/healthz");
    EXPECT_TRUE(answer && answer->status == 200);
}

TEST_P(HttpGuardsTest, SlowClientsFromSeveralAddressesLeaveRoomForOthers) {
    // The fixture's server is already running with the default settings; it has to be stopped
    // before one with other limits can be started.
    stop();
    ServerConfig config = testConfig();  // 8 request threads
    // Equal to kEach below, so every slow address uses its full allowance without passing it. With
    // a smaller value connections would be refused and reopened would not stay 0.
    config.connectionsPerClient = 4;
    // The start of 1.2 s and the three rounds have to be over before this limit can end a slow
    // request, or the final check on reopened fails.
    config.requestSeconds = 10;
    start(config);
    addMember("anna@example.se", "hemligt1", "Anna");
    // 8 addresses x 4 connections, each a request whose header comes a byte every 200 ms;
    // one closed is opened again at once.
    constexpr int kAddresses = 8, kEach = 4;
    // 32 connections against 8 request threads: if each unfinished header held a thread, none
    // would be left for the probes. -1 marks a place without a connection.
    std::vector<int> slow(kAddresses * kEach, -1);
    const std::string start = "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    auto open = [&](int i) {
        std::string source = "127.0.0." + std::to_string(2 + i / kEach);
        slow[i] = connectFrom(source.c_str(), port_);
        if (slow[i] >= 0) (void)::send(slow[i], start.data(), start.size(), MSG_NOSIGNAL);
    };
    // The first round of opening runs before the thread exists; from then until the join the list
    // belongs to that thread, which is why it needs no lock.
    for (int i = 0; i < kAddresses * kEach; ++i) open(i);
    std::atomic<bool> done{false};
    std::atomic<int> reopened{0};
    std::thread dribble([&] {
        while (!done) {
            for (int i = 0; i < kAddresses * kEach; ++i) {
                pollfd poller{slow[i], POLLIN, 0};
                // The test for a missing connection comes first, so nothing is sent to descriptor
                // -1. After that a failed send or a readable end marks the connection as lost;
                // poll() with timeout 0 does not wait, and a receive of length 0 takes no data
                // out.
                bool closed = slow[i] < 0 || ::send(slow[i], "a", 1, MSG_NOSIGNAL) <= 0 ||
                              (::poll(&poller, 1, 0) > 0 && ::recv(slow[i], nullptr, 0, 0) == 0);
                if (closed) {
                    if (slow[i] >= 0) ::close(slow[i]);
                    open(i);
                    ++reopened;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // Time for about six passes of the thread, so that all slow requests are well under way before
    // the first probe.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // Others are answered meanwhile, well within their deadline.
    for (int round = 0; round < 3; ++round) {
        auto probe = client();
        // A probe that finds no free thread fails after 3 s without data instead of holding up the
        // test.
        probe.set_read_timeout(3);
        auto health = probe.Get("/healthz");
        EXPECT_TRUE(health && health->status == 200) << "round " << round;
        std::string body;
        int status = 0;
        registerForm(form("anna@example.se", "hemligt1", 100 + round), &body, &status);
        EXPECT_EQ(status, 200) << "round " << round;
    }
    done = true;
    dribble.join();
    for (int socket : slow)
        if (socket >= 0) ::close(socket);
    EXPECT_EQ(reopened, 0) << "the slow ones were held all along, not refused";
}

TEST_P(HttpGuardsTest, WaitingConnectionsAreBounded) {
    stop();
    ServerConfig config = testConfig();
    // One request at work and two waiting is all this server holds. Of the six that come during
    // the hash, two must wait and be answered and four must be turned away.
    config.threads = 1;
    config.waitingConnections = 2;
    // A slow hash keeps the one request thread working.
    config.password.opsLimit = 3;
    config.password.memLimitBytes = std::size_t{256} << 20;
    start(config);
    addMember("anna@example.se", "hemligt1", "Anna");
    // The policy is named because the default one may put the call off until get(), and then
    // nothing would be hashing when the others connect.
    auto pending = std::async(std::launch::async, [&] {
        int status = 0;
        registerForm(form("anna@example.se", "hemligt1", 50), nullptr, &status);
        return status;
    });
    // The six must not connect before the hash has begun, or the free thread would simply answer
    // them. The wait gives up after 5 s and leaves the failure to the check below.
    for (auto until = Clock::now() + std::chrono::seconds(5);
         passwords_->busy() == 0 && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(passwords_->busy(), 1u) << "the registration is hashing";
    std::vector<std::future<std::string>> others;
    for (int i = 0; i < 6; ++i) {
        // The two that wait get their answer only after the hash, so they are given 10 s instead
        // of the usual 3.
        others.push_back(std::async(std::launch::async, [&] {
            return exchange("127.0.0.1", port_,
                            "GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 10000);
        }));
        // Spreads the six over about 30 ms; the hash has to last longer than that for the counts
        // to hold.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int answered = 0, refused = 0;
    for (auto& other : others) {
        std::string answer = other.get();
        // Searching backwards from position 0 compares the start of the answer alone; the result
        // adds 0 or 1.
        answered += answer.rfind("HTTP/1.1 200 ", 0) == 0;
        refused += answer.rfind("HTTP/1.1 503 ", 0) == 0;
    }
    EXPECT_EQ(pending.get(), 200);
    EXPECT_EQ(answered, 2) << "as many as may wait";
    EXPECT_EQ(refused, 4) << "the others, at once";
}

TEST_P(HttpGuardsTest, RequestsAProxyMightReadOtherwise) {
    // Left without the empty line that ends a header block, so each case can add its own length
    // headers first.
    const std::string post =
        "POST /r0005.asp HTTP/1.1\r\nHost: x\r\nContent-Type: "
        "application/x-www-form-urlencoded\r\n";
    std::string ranges;
    // The same 100 bytes asked for 400 times. Granted one by one they could fill 40,000 bytes; the
    // case expects a plain 200 instead, with no multipart body and fewer than 8000 bytes.
    for (int i = 0; i < 400; ++i) ranges += (i ? "," : "") + std::string("0-99");
    struct Case {
        const char* what;
        std::string request;
        const char* status;
    } cases[] = {
        // Smuggling: a proxy reading the length would pass the second request on as body.
        {"Content-Length and Transfer-Encoding",
         post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
                "GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n",
         "HTTP/1.1 400 "},
        {"two lengths", post + "Content-Length: 5\r\nContent-Length: 0\r\n\r\nabcde",
         "HTTP/1.1 400 "},
        {"a length not a number", post + "Content-Length: 5x\r\n\r\nabcde", "HTTP/1.1 400 "},
        // Answered at once, not after the 100 MB it announces (never sent here).
        {"a body too large", post + "Content-Length: 100000000\r\n\r\nf1=", "HTTP/1.1 413 "},
        {"many ranges",
         "GET /top HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: bytes=" + ranges + "\r\n\r\n",
         "HTTP/1.1 200 "},
    };
    for (const auto& c : cases) {
        // A server that waited for the rest of an announced body would still be silent after 2.5
        // s, and the empty answer would fail the comparison.
        std::string answer = exchange("127.0.0.1", port_, c.request, 2500);
        EXPECT_EQ(answer.substr(0, 13), c.status) << c.what << ": " << answer.substr(0, 300);
        // Had the GET behind the chunked body been taken as a request of its own, a second status
        // line would follow the first.
        EXPECT_EQ(countOf(answer, "HTTP/1.1 "), 1) << c.what << ": one request, one answer";
        EXPECT_EQ(answer.find("multipart/byteranges"), std::string::npos) << c.what;
        EXPECT_LT(answer.size(), 8000u) << c.what;
    }
    // An unknown path that looks like another site's address: no link there on the page.
    auto page = client().Get("//evil.example/x");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 404);
    EXPECT_EQ(page->body.find("//evil.example"), std::string::npos) << page->body;
}

TEST_P(HttpGuardsTest, ForwardedAddressFromListedProxiesOnlyAndTheLog) {
    stop();
    ServerConfig config = testConfig();
    config.trustedProxies = {"127.0.0.6"};
    // Capturing starts before the server does and is read after it has stopped, so the log lines
    // of all requests below are in the text.
    testing::internal::CaptureStdout();
    start(config);
    // An empty third argument leaves the X-Forwarded-For header out altogether.
    auto get = [&](const char* from, const std::string& target, const std::string& forwarded) {
        std::string request = "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
        if (!forwarded.empty()) request += "X-Forwarded-For: " + forwarded + "\r\n";
        return exchange(from, port_, request + "\r\n");
    };
    std::string viaProxy = get("127.0.0.6", "/healthz", "203.0.113.9, 198.51.100.7");
    std::string direct = get("127.0.0.7", "/healthz", "203.0.113.9");
    std::string malformed = exchange("127.0.0.5", port_, "NONSENSE\r\n\r\n");
    // A header that takes 400 ms: the time logged counts from its first byte.
    int slow = connectFrom("127.0.0.9", port_);
    ASSERT_GE(slow, 0);
    // The query "?slow" sets this request apart from the other /healthz lines in the log.
    const char part1[] = "GET /healthz?slow HTTP/1.1\r\nHost: x\r\n";
    const char part2[] = "Connection: close\r\n\r\n";
    (void)::send(slow, part1, sizeof part1 - 1, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    (void)::send(slow, part2, sizeof part2 - 1, MSG_NOSIGNAL);
    char sink[1024];
    // Read to the close, so the request is finished and timed before this end goes away.
    for (pollfd poller{slow, POLLIN, 0}; ::poll(&poller, 1, 3000) > 0;)
        if (::recv(slow, sink, sizeof sink, 0) <= 0) break;
    ::close(slow);
    // /metrics for the addresses the settings name only (loopback by default).
    std::string metricsLocal = get("127.0.0.1", "/metrics", "");
    std::string metricsOther = get("127.0.0.8", "/metrics", "");
    std::string metricsForwarded = get("127.0.0.6", "/metrics", "203.0.113.9");
    stop();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(viaProxy.substr(0, 13), "HTTP/1.1 200 ");
    EXPECT_EQ(direct.substr(0, 13), "HTTP/1.1 200 ");
    // The proxy's nearest client, not what the client wrote itself.
    EXPECT_NE(log.find(" 198.51.100.7 GET /healthz 200 "), std::string::npos) << log;
    EXPECT_NE(log.find(" 127.0.0.7 GET /healthz 200 "), std::string::npos) << log;
    EXPECT_NE(log.find(" 203.0.113.9 GET /metrics 404 "), std::string::npos) << log;
    EXPECT_EQ(malformed.substr(0, 13), "HTTP/1.1 400 ");
    EXPECT_TRUE(
        std::regex_search(log, std::regex(" 127\\.0\\.0\\.5 \\S+ \\S+ 400 .*malformed request")))
        << log;

    // The match keeps iterators into log, so log must stay alive and unchanged until the number
    // has been read.
    std::smatch took;
    ASSERT_TRUE(std::regex_search(
        log, took, std::regex(" 127\\.0\\.0\\.9 GET /healthz\\?slow 200 3 ([0-9.]+)ms")))
        << log;
    // The server sees the first byte a little after it was sent: most of the 400 ms, not
    // the fraction of a millisecond after the header's end.
    EXPECT_GE(std::stod(took[1]), 300.0);

    EXPECT_EQ(metricsLocal.substr(0, 13), "HTTP/1.1 200 ") << metricsLocal;
    EXPECT_EQ(metricsOther.substr(0, 13), "HTTP/1.1 404 ");
    EXPECT_EQ(metricsForwarded.substr(0, 13), "HTTP/1.1 404 ");
    // The leading line break ties each text to the start of a line. Request counts are left open
    // after the space, while the gauge must be exactly 0, as no password is being checked now. The
    // NONSENSE request names no path and is expected under the route "other".
    for (const char* line :
         {"\nzavelle_http_requests_total{route=\"/healthz\",status=\"200\"} ",
          "\nzavelle_http_request_duration_seconds_bucket{route=\"/healthz\",le=\"+Inf\"} ",
          "\nzavelle_http_requests_total{route=\"other\",status=\"400\"} ",
          "\nzavelle_password_checks_waiting 0\n",
          "\n# TYPE zavelle_http_requests_total counter\n"})
        EXPECT_NE(metricsLocal.find(line), std::string::npos) << line << "\n" << metricsLocal;
}

TEST_P(HttpGuardsTest, MetricsCountRegistrationsAndMails) {
    addMember("anna@example.se", "hemligt1", "Anna");
    auto& metrics = Metrics::global();
    auto value = [&](const char* name, const char* result) {
        return metrics.value(name, {{"result", result}});
    };
    // The registry is shared by the whole process and may hold counts from earlier tests, so the
    // checks compare with these starting values.
    double verified = value("zavelle_registrations_total", "verified");
    double refused = value("zavelle_registrations_total", "refused");
    double sent = value("zavelle_mails_total", "sent");
    EXPECT_EQ(registerForm(form("anna@example.se", "hemligt1", 120)), 0);
    auto tampered = form("anna@example.se", "hemligt1", 130);
    // Flipping the lowest bit gives a checksum that differs by one. The reply is still 0, as for
    // the honest form, so here the refusal shows only in the counter.
    tampered.program.checksum ^= 1;  // not an accepted build
    EXPECT_EQ(registerForm(tampered), 0);
    auto page = client().Post("/getpass.asp", "mail=anna%40example.se",
                              "application/x-www-form-urlencoded");
    ASSERT_TRUE(page);
    // The reset mail goes after the answer.
    ASSERT_EQ(mailer_.waitFor(1).size(), 1u) << page->body;
    // The mailer having the mail and the counter going up are two separate moments; this allows
    // about a second between them.
    for (int i = 0; i < 500 && value("zavelle_mails_total", "sent") < sent + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(value("zavelle_registrations_total", "verified"), verified + 1);
    EXPECT_EQ(value("zavelle_registrations_total", "refused"), refused + 1);
    EXPECT_EQ(value("zavelle_mails_total", "sent"), sent + mailer_.sent().size());
    EXPECT_EQ(mailer_.sent().size(), 1u) << page->body;
}

// Runs each TEST_P above once per database backend.
INSTANTIATE_TEST_SUITE_P(Backends, HttpGuardsTest, testing::ValuesIn(backends()), backendName);

TEST(MetricsTest, TextFormat) {
    // A registry of its own, not the global one, so the whole text can be compared exactly.
    Metrics metrics;
    metrics.describe("t_requests_total", "counter", "Requests.");
    metrics.add("t_requests_total", {{"route", "/a"}, {"status", "200"}});
    // The same labels again add to the same series: 1 by default and now 2 give the 3 expected
    // below.
    metrics.add("t_requests_total", {{"route", "/a"}, {"status", "200"}}, 2);
    // A quote, a backslash and a line break in one label value; each must come out escaped, or the
    // line would break apart.
    metrics.add("t_requests_total", {{"route", "say \"hi\"\\\n"}, {"status", "404"}});
    metrics.set("t_waiting", {}, 4);
    // Buckets are cumulative. 0.003 lies above 0.0025, so it counts from 0.005 upwards; 20 lies
    // above the last bound of 10 and is seen in +Inf alone, which gives 2 there and a sum of
    // 20.003.
    metrics.observe("t_seconds", {{"route", "/a"}}, 0.003);
    metrics.observe("t_seconds", {{"route", "/a"}}, 20);
    // Values handed in at the call are written as gauges after the stored ones, here t_busy after
    // t_waiting.
    std::string text = metrics.text({{"t_busy", 2}});
    EXPECT_EQ(text,
              "# HELP t_requests_total Requests.\n# TYPE t_requests_total counter\n"
              "t_requests_total{route=\"/a\",status=\"200\"} 3\n"
              "t_requests_total{route=\"say \\\"hi\\\"\\\\\\n\",status=\"404\"} 1\n"
              "# TYPE t_seconds histogram\n"
              "t_seconds_bucket{route=\"/a\",le=\"0.001\"} 0\n"
              "t_seconds_bucket{route=\"/a\",le=\"0.0025\"} 0\n"
              "t_seconds_bucket{route=\"/a\",le=\"0.005\"} 1\n"
              "t_seconds_bucket{route=\"/a\",le=\"0.01\"} 1\n"
              "t_seconds_bucket{route=\"/a\",le=\"0.025\"} 1\n"
              "t_seconds_bucket{route=\"/a\",le=\"0.05\"} 1\n"
              "t_seconds_bucket{route=\"/a\",le=\"0.1\"} 1\n"
              "t_seconds_bucket{route=\"/a\",le=\"0.25\"} 1\n"
              "t_seconds_bucket{route=\"/a\",le=\"0.5\"} 1\n"
              "t_seconds_bucket{route=\"/a\",le=\"1\"} 1\n"
              "t_seconds_bucket{route=\"/a\",le=\"2.5\"} 1\n"
              "t_seconds_bucket{route=\"/a\",le=\"5\"} 1\n"
              "t_seconds_bucket{route=\"/a\",le=\"10\"} 1\n"
              "t_seconds_bucket{route=\"/a\",le=\"+Inf\"} 2\n"
              "t_seconds_sum{route=\"/a\"} 20.003\n"
              "t_seconds_count{route=\"/a\"} 2\n"
              "# TYPE t_waiting gauge\nt_waiting 4\n"
              "# TYPE t_busy gauge\nt_busy 2\n");
}

}  // namespace
}  // namespace zavelle::server::test
