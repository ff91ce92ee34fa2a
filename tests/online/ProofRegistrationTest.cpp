// The proof goes with a registration as the reply asks: the 19-field form first, as ever;
// a third reply line "proof <path>" sends the proof's bytes there and reads the server's
// one-line answer; a server that knows nothing of proofs answers two lines and no more is
// sent. On an in-memory transport, so that it runs on every platform.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/HttpClient.h"
#include "online/RegistrationReply.h"
#include "online/ScoreForm.h"
#include "online/ScoreRegistration.h"
#include "support/ScriptedInternet.h"

namespace zavelle::testing {
namespace {

// Sends a registration over a scripted transport and checks whether a second request with the
// proof follows. The replies of a row answer the requests in order: the first answers the form,
// the second the proof. sendRegistration reads the proof path from the first reply and puts the
// outcome in the record, where the tests look for it beside the requests the transport kept. A
// path counts when it stands on the third line and is a plain path on the same server; otherwise
// one request is sent and the answer stays empty.
struct Exchange {
    const char* what;
    std::vector<std::string> replies;
    std::size_t requests;   // what the game sent: the form, and the proof or not
    bool answered, verified;
    std::string reason;
    std::string kind = "";
};

TEST(ProofRegistration, TheProofGoesWhereTheReplySaysAndTheAnswerIsRead) {
    // The bytes hold a zero in the middle and at the end, a newline and 0xFF, so a body treated as
    // a C string or as lines of text would differ from this vector.
    const std::vector<std::uint8_t> proof = {'Z', 'V', 'P', 'F', 0, 1, 0xFF, '\n', 0};
    const Exchange exchanges[] = {
        {"a server that knows nothing of proofs", {"0\r\n1\r\n"}, 1, false, false, ""},
        {"a verified proof", {"0\r\n1\r\nproof /proof/3f2a9c\r\n", "verified\n"}, 2, true, true,
         ""},
        {"a refused proof",
         {"0\n1\nproof /proof/3f2a9c\n", "refused the state after pass 24 differs\r\n"}, 2, true,
         false, "the state after pass 24 differs"},
        {"an answer that is neither", {"0\n1\nproof /p/1\n", "<html>busy</html>"}, 2, false,
         false, ""},
        {"a path on another host", {"0\n1\nproof http://elsewhere.example/p\n"}, 1, false, false,
         ""},
        {"a path that climbs", {"0\n1\nproof /proof/../r0005.asp\n"}, 1, false, false, ""},
        {"a path with a query", {"0\n1\nproof /proof?x=1\n"}, 1, false, false, ""},
        {"the path on a fourth line", {"0\n1\n\nproof /proof/1\n"}, 1, false, false, ""},
        {"a refused registration still sends", {"2\n1\nproof /proof/7\n", "refused unknown member"},
         2, true, false, "unknown member"},
        {"a refusal's kind", {"0\n1\nproof /p/1\n", "refused the state differs\nkind replay\n"},
         2, true, false, "the state differs", "replay"},
        {"a kind of other characters", {"0\n1\nproof /p/1\n", "refused x\nkind Re-play\n"}, 2,
         true, false, "x", ""},
        {"a kind not on the second line", {"0\n1\nproof /p/1\n", "refused x\n\nkind replay\n"},
         2, true, false, "x", ""},
    };
    for (const Exchange& e : exchanges) {
        ScriptedInternet library;
        library.replies = e.replies;
        online::OnlineSettings settings;
        online::HttpClient client(&library, settings);
        online::ScoreRegistration record;
        record.clear();
        record.userName = "anna@example.se";
        record.password = "pw";
        record.score = 123;
        record.proof = proof;
        online::TransferStatus status;
        ASSERT_TRUE(client.open(status));
        online::sendRegistration(record, client, online::FormMeasurements{});
        client.close();
        SCOPED_TRACE(e.what);
        // Stops here on a wrong count, because the checks below index sent[0] and, for two
        // requests, sent[1].
        ASSERT_EQ(library.sent.size(), e.requests);
        EXPECT_EQ(library.sent[0].path, "/r0005.asp");
        EXPECT_EQ(library.sent[0].header, online::HttpClient::kFormHeader);
        EXPECT_TRUE(record.replyReceived);
        if (e.requests == 2) {
            EXPECT_EQ(library.sent[1].path, record.proofPath);
            EXPECT_EQ(library.sent[1].header, "Content-Type: application/octet-stream");
            // Built from the iterator range, which keeps the zero bytes; the length is part of the
            // comparison.
            EXPECT_EQ(library.sent[1].body, std::string(proof.begin(), proof.end()));
        }
        EXPECT_EQ(record.proofAnswer.answered, e.answered);
        EXPECT_EQ(record.proofAnswer.verified, e.verified);
        // The reason is the first line without its leading word and line ending: "refused unknown
        // member" gives "unknown member".
        EXPECT_EQ(record.proofAnswer.reason, e.reason);
        // The kind is read from the second line alone: "kind replay" there gives "replay", while
        // "Re-play" or a blank line in between gives an empty kind.
        EXPECT_EQ(record.proofAnswer.kind, e.kind);
    }
}

TEST(ProofRegistration, NoProofNoSecondRequest) {
    ScriptedInternet library;
    library.replies = {"0\n1\nproof /proof/1\n", "verified"};
    online::OnlineSettings settings;
    online::HttpClient client(&library, settings);
    online::ScoreRegistration record;
    record.clear();
    online::TransferStatus status;
    ASSERT_TRUE(client.open(status));
    EXPECT_TRUE(online::sendRegistration(record, client, online::FormMeasurements{}));
    // The path is still recorded without a proof to send, and the second scripted reply stays
    // unused.
    EXPECT_EQ(record.proofPath, "/proof/1");
    EXPECT_EQ(library.sent.size(), 1u);
    EXPECT_FALSE(record.proofAnswer.answered);
}

}  // namespace
}  // namespace zavelle::testing
