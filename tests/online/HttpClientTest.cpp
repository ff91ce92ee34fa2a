// The transport over the real libcurl, against a loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "LoopbackServer.h"
#include "online/HttpClient.h"
#include "platform/posix/CurlLibrary.h"

namespace zavelle::testing {
namespace {

using testing::LoopbackServer;

// The address is numeric, so no name lookup takes part. The default limit of 5 seconds is ample
// for a loopback answer; the time-out test passes a shorter one.
online::OnlineSettings settingsFor(std::uint16_t port, long timeout = 5) {
    online::OnlineSettings settings;
    settings.scoreServer = online::ServerAddress{"127.0.0.1", port};
    settings.httpTimeout = timeout;
    return settings;
}

class HttpClientTest : public ::testing::Test {
  protected:
    // libcurl takes proxy settings from the environment. With one set, the loopback requests could
    // go to the proxy and the failure tests would see its answers instead.
    void SetUp() override {
        unsetenv("http_proxy");
        unsetenv("HTTP_PROXY");
        unsetenv("all_proxy");
        unsetenv("ALL_PROXY");
    }
    platform::posix::CurlLibrary curl;
};

TEST_F(HttpClientTest, MissingLibraryOrEntryPointGivesMinusOneAndTheSwedishText) {
    struct Case {
        const char* library;
        const char* text;
    } cases[] = {
        {"libzavelle-no-such-library.so.9", "Kunde inte hitta libzavelle-no-such-library.so.9"},
        // A real library without libcurl's functions: the first entry point is missing.
        {"libz.so.1", "Kunde inte hitta funktionen curl_global_init i libz.so.1"},
    };
    for (const Case& c : cases) {
        // A new library object for each case, so that nothing loaded under one name can serve the
        // next.
        platform::posix::CurlLibrary library;
        online::OnlineSettings settings = settingsFor(LoopbackServer::closedPort());
        settings.httpLibrary = c.library;
        online::HttpClient client(&library, settings);
        online::TransferStatus status;
        EXPECT_FALSE(client.open(status)) << c.library;
        EXPECT_EQ(status.resultCode, -1) << c.library;
        EXPECT_EQ(status.resultText, c.text);
        // A second attempt fails the same way and never calls into the library.
        online::TransferStatus again;
        EXPECT_FALSE(client.open(again));
        EXPECT_EQ(again.resultText, c.text);
    }
}

TEST_F(HttpClientTest, PostsOneFormWithTheOneHeaderAndReadsTheReply) {
    LoopbackServer server(LoopbackServer::Mode::Reply, "0\r\n1\r\n");
    ASSERT_TRUE(server.started());
    online::HttpClient client(&curl, settingsFor(server.port()));
    online::TransferStatus status;
    ASSERT_TRUE(client.open(status)) << status.resultText;
    std::string reply;
    EXPECT_TRUE(client.postForm("/r0005.asp", "f1=41&f2=27", status, reply)) << status.resultText;
    client.close();
    EXPECT_EQ(reply, "0\r\n1\r\n");

    // A local copy of the list, which the reference to its first entry below relies on. Exactly
    // one entry means that opening and closing the client sent nothing of their own.
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/r0005.asp");
    EXPECT_EQ(request.body, "f1=41&f2=27");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("User-Agent"), "ZureRovi");
    // A missing header reads as an empty string here. libcurl adds Accept by itself, and Expect
    // for some posts, so both have to be suppressed for the request to carry the expected headers
    // alone.
    EXPECT_EQ(request.header("Expect"), "");
    EXPECT_EQ(request.header("Accept"), "");
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(server.port()));
}

TEST_F(HttpClientTest, ReplyIsCutToOneReadOf16383Bytes) {
    struct Case {
        // The sizes lie on both sides of the limit: 16383 bytes arrive whole, while 16384 lose
        // their last byte. A cut reply still counts as a success, so the caller gets no sign that
        // something is missing.
        std::size_t size;
        std::size_t expected;
    } cases[] = {{0, 0}, {16383, 16383}, {16384, 16383}, {100000, 16383}};
    for (const Case& c : cases) {
        std::string body(c.size, 'x');
        // The repeating alphabet makes the position of a byte visible, so a lost or swapped block
        // would show, which a run of equal letters would hide.
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + i % 26);
        LoopbackServer server(LoopbackServer::Mode::Reply, body);
        online::HttpClient client(&curl, settingsFor(server.port()));
        online::TransferStatus status;
        ASSERT_TRUE(client.open(status));
        // The old content must be replaced, which matters most for the empty reply: appending
        // would leave the word standing.
        std::string reply = "stale";
        EXPECT_TRUE(client.postForm("/r0005.asp", "f1=", status, reply)) << c.size;
        EXPECT_EQ(reply, body.substr(0, c.expected)) << c.size;
    }
}

TEST_F(HttpClientTest, TransportFailuresReportTheLibrarysNumberAndText) {
    struct Case {
        const char* name;
        LoopbackServer::Mode mode;
        int httpStatus;
        std::int32_t code;  // 0: any non-zero number
    } cases[] = {
        {"garbage", LoopbackServer::Mode::Garbage, 200, 0},
        {"server error page", LoopbackServer::Mode::Reply, 500, 500},
        {"not found page", LoopbackServer::Mode::Reply, 404, 404},
    };
    for (const Case& c : cases) {
        // The body is 0, which the registration dialog takes for success. That is why an error
        // status must fail the call and leave the reply empty instead of passing the body on.
        LoopbackServer server(c.mode, "0", c.httpStatus);
        online::HttpClient client(&curl, settingsFor(server.port()));
        online::TransferStatus status;
        ASSERT_TRUE(client.open(status));
        std::string reply;
        EXPECT_FALSE(client.postForm("/r0005.asp", "f1=", status, reply)) << c.name;
        EXPECT_TRUE(reply.empty()) << c.name;
        // The garbage row names no number and just has to differ from 0; for error pages the HTTP
        // status itself becomes the result code.
        if (c.code) {
            EXPECT_EQ(status.resultCode, c.code) << c.name;
        }
        EXPECT_NE(status.resultCode, 0) << c.name;
        EXPECT_FALSE(status.resultText.empty()) << c.name;
        EXPECT_LE(status.resultText.size(), 127u);
    }
}

TEST_F(HttpClientTest, ConnectionRefusedFailsAtOnce) {
    online::HttpClient client(&curl, settingsFor(LoopbackServer::closedPort()));
    online::TransferStatus status;
    // Opening succeeds although nothing listens at the port, so a caller learns of an unreachable
    // server from postForm, not from open.
    ASSERT_TRUE(client.open(status));  // no traffic before the request
    std::string reply;
    EXPECT_FALSE(client.postForm("/r0005.asp", "f1=", status, reply));
    EXPECT_EQ(status.resultCode, 7);  // could not connect
    EXPECT_NE(status.resultText.find("127.0.0.1"), std::string::npos) << status.resultText;
}

TEST_F(HttpClientTest, ServerThatNeverAnswersIsGivenUpAfterTheTimeLimit) {
    LoopbackServer server(LoopbackServer::Mode::NeverAnswer);
    online::HttpClient client(&curl, settingsFor(server.port(), 1));
    online::TransferStatus status;
    ASSERT_TRUE(client.open(status));
    std::string reply;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.postForm("/r0005.asp", "f1=", status, reply));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(status.resultCode, 28);  // timed out
    EXPECT_LT(took, std::chrono::seconds(5));
    // The lower bound shows that the limit was really waited for, with 100 ms of slack for timer
    // differences; the upper one leaves room for a slow machine.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    // The request did arrive, so the time ran out waiting for the answer, not while connecting.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpClientTest, CanonicalisationEscapesUnsafeCharactersOnlyWhileOpen) {
    online::HttpClient client(&curl, settingsFor(LoopbackServer::closedPort()));
    std::string out = "stale";
    // Before open the call fails and also empties the output, so a caller cannot go on with an old
    // URL.
    EXPECT_FALSE(client.canonicalizeUrl("http://h/a b", out));
    EXPECT_TRUE(out.empty());
    online::TransferStatus status;
    ASSERT_TRUE(client.open(status));
    // Existing escapes such as %40 stay as they are and are not escaped twice. Bytes above 127 are
    // escaped one by one without conversion, so 0xE5 becomes %E5. Characters that structure a URL,
    // like the question mark, ampersand and hash, are kept.
    struct Case {
        const char* url;
        const char* canonical;
    } cases[] = {
        {"http://www.ovuno.com/x.asp?to=a b", "http://www.ovuno.com/x.asp?to=a%20b"},
        {"http://h:8080/p?x=%40&y=\"<>\"", "http://h:8080/p?x=%40&y=%22%3C%3E%22"},
        {"http://h/\xe5\xe4\xf6?q=\t", "http://h/%E5%E4%F6?q=%09"},
        {"http://h/keep/this?a=1&b=2#f", "http://h/keep/this?a=1&b=2#f"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(client.canonicalizeUrl(c.url, out)) << c.url;
        EXPECT_EQ(out, c.canonical);
    }
    // Two inputs are refused even while open: text without a scheme, and a URL of 20009
    // characters.
    EXPECT_FALSE(client.canonicalizeUrl("not a url", out));
    EXPECT_FALSE(client.canonicalizeUrl("http://h/" + std::string(20000, 'a'), out));
    client.close();
}

}  // namespace
}  // namespace zavelle::testing
