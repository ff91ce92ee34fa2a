// Dialog 131 against a loopback score server: every result code and transport failure
// and what the dialog does about it.
#include <gtest/gtest.h>

#include "FakeDialog.h"
#include "LoopbackServer.h"
#include "OnlineFixture.h"
#include "engine/CounterNode.h"
#include "online/RegistrationDialog.h"
#include "online/ScoreForm.h"
#include "online/ScoreRegistration.h"
#include "text/RegistryStore.h"
#include "text/TextTable.h"

namespace zavelle::testing {
namespace {

using platform::MessageAnswer;
using testing::FakeDialog;
using testing::LoopbackServer;

// Drives the registration dialog's controller through a fake dialog, while the form travels over
// real libcurl to a loopback server. The fixture holds the record, the two counters, the texts and
// the store, and context() passes them to the controller, so a test reads the outcome from its own
// members. pressOk plays the player, and the reaction is checked as soon as onCommand returns: the
// dialog's texts and boxes, the addresses the browser was given, and the counters. Some tests
// press OK again on the same controller to check the next try.
constexpr int kOk = 1;

class RegistrationDialogTest : public testing::OnlineFixture {
  protected:
    // The base class goes first: it saves the shared settings before the two servers below are
    // changed, and its TearDown puts them back.
    void SetUp() override {
        OnlineFixture::SetUp();
        texts.setLanguage(text::englishTable);
        store.open(settings, text::kProgramKeyPath);
        record.clear();
        // Ties the best score to the record's guard words, which the form carries as fe and ff.
        // The counter is moved before it is set, so that the words hold 123 when a test begins.
        bestScore.moveStorage(record.guardWords);
        bestScore.set(123);
        money.set(123);
        // These hosts matter as text in the expected addresses; the recording browser notes an
        // address and contacts nobody.
        online::onlineSettings().webServer = online::ServerAddress{"www.ovuno.com", 80};
        online::onlineSettings().redirectServer = online::ServerAddress{"redirect.ovuno.com", 80};
    }

    // 4000 and 9000 differ so that the form test can tell them apart: the first must arrive as
    // field f5 and the second as f5b. The callback counts repaints, which the test of onMove
    // reads.
    online::RegistrationDialog::Context context() {
        return {record, bestScore, &money, texts, store, 4000, 9000, [this] { ++repaints; }};
    }

    // Open the dialog, type the login and press OK.
    void pressOk(FakeDialog& dialog, online::RegistrationDialog& controller,
                 const std::string& user, const std::string& password) {
        // Opening comes before typing because onOpen fills the user name from the record and would
        // overwrite what was typed.
        controller.onOpen(dialog);
        dialog.texts[online::RegistrationDialog::kUserName] = user;
        dialog.texts[online::RegistrationDialog::kPassword] = password;
        controller.onCommand(dialog, kOk);
    }

    text::TextTable texts;
    text::RegistryStore store;
    online::ScoreRegistration record;
    engine::CounterNode bestScore;
    engine::CounterNode money;
    int repaints = 0;
};

// The focus goes to the first thing still missing: no user name puts it on that field, a name
// without a password on the password, and both together on OK. The title takes its 123 from the
// best score counter.
TEST_F(RegistrationDialogTest, OpeningFillsTitleTextsAndFocus) {
    struct Case {
        const char* user;
        const char* password;
        int focus;
    } cases[] = {{"", "", online::RegistrationDialog::kUserName},
                 {"anna@example.se", "", online::RegistrationDialog::kPassword},
                 {"anna@example.se", "pw", kOk}};
    for (const Case& c : cases) {
        record.userName = c.user;
        record.password = c.password;
        online::RegistrationDialog controller(context());
        FakeDialog dialog(131);
        controller.onOpen(dialog);
        EXPECT_EQ(dialog.title, "Register your score (123)");
        EXPECT_EQ(dialog.texts[kOk], "OK");
        EXPECT_EQ(dialog.texts[2], "Cancel");
        EXPECT_EQ(dialog.texts[online::RegistrationDialog::kNewUser], "New User");
        EXPECT_EQ(dialog.texts[online::RegistrationDialog::kUserGroup],
                  "Username (e-mail address)");
        EXPECT_EQ(dialog.texts[online::RegistrationDialog::kPasswordGroup], "Password");
        EXPECT_EQ(dialog.texts[online::RegistrationDialog::kExplanation],
                  texts.lookup("[reg_body]"));
        EXPECT_EQ(dialog.texts[online::RegistrationDialog::kUserName], c.user);
        // The lengths the player may type: 64 characters for the user name and 16 for the
        // password.
        EXPECT_EQ(dialog.limits[online::RegistrationDialog::kUserName], 64);
        EXPECT_EQ(dialog.limits[online::RegistrationDialog::kPassword], 16);
        EXPECT_EQ(dialog.focus, c.focus) << c.user << "/" << c.password;
    }
}

TEST_F(RegistrationDialogTest, EmptyUserOrPasswordSendsNothing) {
    // A server that would accept a score is running, so an empty request list below means that
    // nothing was sent, not that sending failed.
    LoopbackServer server;
    useScoreServer(server.port());
    for (auto [user, password] : {std::pair{"", "pw"}, std::pair{"anna@example.se", ""}}) {
        online::RegistrationDialog controller(context());
        FakeDialog dialog(131);
        pressOk(dialog, controller, user, password);
        // The label still reads "OK", not "Sending..." or "Try again", so the press was dropped
        // before an attempt began.
        EXPECT_EQ(dialog.texts[kOk], "OK");
        EXPECT_FALSE(dialog.ended);
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(bestScore.get(), 123);
}

// One scripted answer and the reaction expected. okText is compared when the dialog stays open, so
// the "Sending..." in the row "another code, version 2" is not looked at.
struct ReplyCase {
    const char* name;
    LoopbackServer::Mode mode;
    std::string reply;
    const char* okText;  // OK's label afterwards ("" when the dialog ended)
    bool ended;
    bool registered;                // score reset, thank-you box, lastLogin stored
    std::vector<std::string> urls;  // what the browser was asked to open
};

// The first line with text is the result code and the next the version. Codes 0 and 1 register the
// score, 2 opens the sign-up page and 3 the password page. Other numbers leave "Sending..." on the
// button, and an answer without a readable code gives "Try again". A version of 2 or 3 opens the
// version page: "-5\n2" registers nothing, yet opens that page and ends the dialog.
TEST_F(RegistrationDialogTest, EveryReplyHasItsReaction) {
    using namespace std::string_literals;
    // The space, the ampersand and the at sign must be percent-encoded in an address, as in
    // "anna%20b%26c%40example.se", while the record and the stored last login keep the name as
    // typed.
    const std::string user = "anna b&c@example.se";
    const ReplyCase cases[] = {
        {"code 0", LoopbackServer::Mode::Reply, "0", "", true, true, {}},
        {"code 0 with blank lines",
         LoopbackServer::Mode::Reply,
         "\r\n \r\n0\r\n\r\n",
         "",
         true,
         true,
         {}},
        {"code 1 and version 3",
         LoopbackServer::Mode::Reply,
         "1\r\n3\r\n",
         "",
         true,
         true,
         {"http://www.ovuno.com/version.asp?gameid=3"}},
        {"empty reply", LoopbackServer::Mode::Reply, "", "Try again", false, false, {}},
        {"code 2",
         LoopbackServer::Mode::Reply,
         "2",
         "Try again",
         false,
         false,
         {"http://redirect.ovuno.com/redirect.asp?gameid=27&button=new_user"}},
        {"code 3",
         LoopbackServer::Mode::Reply,
         "\n3\n1\n",
         "Try again",
         false,
         false,
         {"http://www.ovuno.com/getpass.asp?mail=anna%20b%26c%40example.se"}},
        {"another code",
         LoopbackServer::Mode::Reply,
         "17\nserver busy",
         "Sending...",
         false,
         false,
         {}},
        {"another code, version 2",
         LoopbackServer::Mode::Reply,
         "-5\n2",
         "Sending...",
         true,
         false,
         {"http://www.ovuno.com/version.asp?gameid=2"}},
        {"not a number", LoopbackServer::Mode::Reply, "garbage", "Try again", false, false, {}},
        {"a captive portal's page",
         LoopbackServer::Mode::Reply,
         "<!DOCTYPE html>\n<html><body>Log in to use this network</body></html>\n",
         "Try again",
         false,
         false,
         {}},
        {"compressed body",
         LoopbackServer::Mode::Raw,
         "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Encoding: gzip\r\n"
         "Content-Length: 23\r\n\r\n\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x33\xe0\xe5\x02"
         "\x00\xd1\xab\x51\x8e\x03\x00\x00\x00"s,
         "Try again",
         false,
         false,
         {}},
        {"a header cut mid-line",
         LoopbackServer::Mode::Raw,
         "HTTP/1.0 200 OK\r\nContent-Ty",
         "Try again",
         false,
         false,
         {}},
        {"NULs before the code",
         LoopbackServer::Mode::Reply,
         "\0\0"
         "3"s,
         "Try again",
         false,
         false,
         {}},
        {"the head only",
         LoopbackServer::Mode::Raw,
         "HTTP/1.0 200 OK\r\n\r\n",
         "Try again",
         false,
         false,
         {}},
        {"garbage instead of HTTP",
         LoopbackServer::Mode::Garbage,
         "",
         "Try again",
         false,
         false,
         {}},
        {"never answers", LoopbackServer::Mode::NeverAnswer, "", "Try again", false, false, {}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.mode, c.reply);
        // One second instead of the helper's five, since the row that never answers has to wait
        // out the whole limit.
        useScoreServer(server.port(), 1);
        // SetUp runs once for the whole test, not once per row, so the state a previous row
        // changed is rebuilt here: a registered row leaves both counters at 0.
        record.clear();
        bestScore.moveStorage(record.guardWords);
        bestScore.set(123);
        money.set(123);
        browser.clear();
        // Without this, a row that registers nothing would still find the login stored by an
        // earlier successful one.
        store.removeValue(text::kLastLoginValue);
        online::RegistrationDialog controller(context());
        FakeDialog dialog(131);
        // Cancel in the thank-you box keeps the player's page closed, so the browser list holds
        // just what the reply itself caused.
        dialog.answers = {MessageAnswer::Cancel};
        pressOk(dialog, controller, user, "pw");

        // One press makes one request, also when the reply is unusable or never comes: there is no
        // silent second attempt.
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(dialog.ended, c.ended);
        if (!c.ended) {
            EXPECT_EQ(dialog.texts[kOk], c.okText);
        }
        EXPECT_EQ(browser.opened(), c.urls);
        // The record's score is back at 0 whatever the reply was, but the counters keep 123 unless
        // the score was registered, so another try still has a score to send.
        EXPECT_EQ(record.score, 0);
        EXPECT_EQ(bestScore.get(), c.registered ? 0 : 123);
        EXPECT_EQ(money.get(), c.registered ? 0 : 123);
        EXPECT_EQ(dialog.boxes.size(), c.registered ? 1u : 0u);
        const char* login = store.readString(text::kLastLoginValue);
        EXPECT_EQ(login ? std::string(login) : std::string("(none)"),
                  c.registered ? user : std::string("(none)"));
        // The typed login stays in the record after a failure too, so it need not be typed again.
        EXPECT_EQ(record.userName, user);
        EXPECT_EQ(record.password, "pw");
    }
}

// A refusal says why in the dialog, in the game's language: the player may have no browser
// for the page that opens beside it. The next try clears the line.
TEST_F(RegistrationDialogTest, ARefusalSaysWhyInTheGamesLanguage) {
    struct Case {
        const char* reply;
        const char* table;
        const char* reason;
    };
    // The codes 2 and 3 are paired with both languages, which shows that the reason comes from the
    // text table in use and not from the reply, a bare number. \xF6 is the single byte for the
    // Swedish letter in these texts.
    for (const Case& c : {Case{"2", text::englishTable, "No member with that address."},
                          Case{"3", text::englishTable, "Wrong password."},
                          Case{"2", text::swedishTable, "Ingen medlem med den adressen."},
                          Case{"3", text::swedishTable, "Fel l\xF6senord."}}) {
        SCOPED_TRACE(std::string(c.reply) + (c.table == text::englishTable ? " en" : " sv"));
        texts.setLanguage(c.table);
        LoopbackServer refusing(LoopbackServer::Mode::Reply, c.reply);
        useScoreServer(refusing.port(), 1);
        online::RegistrationDialog controller(context());
        FakeDialog dialog(131);
        pressOk(dialog, controller, "anna@example.se", "pw");
        EXPECT_FALSE(dialog.ended);
        EXPECT_EQ(dialog.texts[online::RegistrationDialog::kFailureReason], c.reason);

        // 17 is a code that neither ends the dialog nor brings a reason of its own, so an empty
        // line afterwards must come from the new try clearing the old reason.
        LoopbackServer accepting(LoopbackServer::Mode::Reply, "17");
        useScoreServer(accepting.port(), 1);
        controller.onCommand(dialog, kOk);
        EXPECT_EQ(dialog.texts[online::RegistrationDialog::kFailureReason], "");
    }
}

// Both fields hold a question mark, yet the box names just the one listed in unsendable. The
// controller must therefore ask the dialog whether a field lost characters; a question mark in the
// text proves nothing, as a player may type one.
TEST_F(RegistrationDialogTest, TypedTextTheGameCannotSendIsNamedAndNothingIsSent) {
    LoopbackServer server;
    useScoreServer(server.port());
    texts.setLanguage(text::swedishTable);
    struct Case {
        int control;
        const char* named;  // the field's frame, as the box names it
    } cases[] = {{online::RegistrationDialog::kUserName, "Anv\xE4ndarnamn (e-postadress)"},
                 {online::RegistrationDialog::kPassword, "L\xF6senord"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // An earlier name in the record, different from the one typed below, so that a write by
        // the refused press would be noticed.
        record.userName = "anna@example.se";
        online::RegistrationDialog controller(context());
        FakeDialog dialog(131);
        controller.onOpen(dialog);
        dialog.texts[online::RegistrationDialog::kUserName] = "anna?@example.se";
        dialog.texts[online::RegistrationDialog::kPassword] = "pw?";
        dialog.unsendable = {c.control};
        controller.onCommand(dialog, kOk);
        ASSERT_EQ(dialog.boxes.size(), 1u);
        // The expected text is in the single-byte Windows-1252 encoding, where \x94 is the closing
        // quotation mark that Swedish uses on both sides and \x96 is a dash. The field's name is
        // set between the two marks.
        EXPECT_EQ(dialog.boxes[0],
                  std::string("Tecken som spelet inte kan skicka: F\xE4ltet \x94") + c.named +
                      "\x94 inneh\xE5ller tecken som spelet inte kan skicka, "
                      "till exempel emojier eller bokst\xE4ver fr\xE5n andra "
                      "alfabet. \xC4ndra dem och f\xF6rs\xF6k igen \x96 "
                      "ingenting har skickats.");
        EXPECT_FALSE(dialog.ended);
        EXPECT_EQ(dialog.texts[kOk], "OK");
        EXPECT_EQ(record.userName, "anna@example.se");  // nothing of it taken
        EXPECT_EQ(bestScore.get(), 123);
    }
    // Asked after both rows, so neither the bad user name nor the bad password led to a request.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(RegistrationDialogTest, ConnectionRefusedOffersATryAgain) {
    // With no listener on the port, the connection is refused instead of running into the time
    // limit.
    useScoreServer(LoopbackServer::closedPort());
    online::RegistrationDialog controller(context());
    FakeDialog dialog(131);
    pressOk(dialog, controller, "anna@example.se", "pw");
    EXPECT_EQ(dialog.texts[kOk], "Try again");
    EXPECT_FALSE(dialog.ended);
    // This tells a failed connection from a reply that was received and refused.
    EXPECT_FALSE(record.replyReceived);
    EXPECT_EQ(bestScore.get(), 123);
    EXPECT_TRUE(browser.opened().empty());

    // The same button sends again; this time the server is there.
    LoopbackServer server(LoopbackServer::Mode::Reply, "0");
    // The controller was built while the settings still named the closed port. The second press
    // reaches this server, so the address has to be taken from the settings when sending and not
    // kept from construction.
    useScoreServer(server.port());
    controller.onCommand(dialog, kOk);
    EXPECT_TRUE(dialog.ended);
    EXPECT_EQ(bestScore.get(), 0);
}

TEST_F(RegistrationDialogTest, MissingLibraryOpensTheDownloadPage) {
    // Set before the press, because the library's name is needed when the transport first loads
    // it. The fixture's own transport is replaced by one that has loaded nothing, so an earlier
    // load cannot hide the missing file.
    online::onlineSettings().httpLibrary = "libzavelle-no-such-library.so.9";
    platform::posix::CurlLibrary fresh;  // nothing loaded yet
    platform::services().internet = &fresh;
    online::RegistrationDialog controller(context());
    FakeDialog dialog(131);
    pressOk(dialog, controller, "anna@example.se", "pw");
    EXPECT_EQ(record.status.resultCode, -1);
    // The status text is Swedish although the English table is set, and it names the file that was
    // looked for.
    EXPECT_EQ(record.status.resultText, "Kunde inte hitta libzavelle-no-such-library.so.9");
    EXPECT_EQ(dialog.texts[kOk], "Try again");
    EXPECT_FALSE(dialog.ended);
    // The download page lies on the web server from the settings, the host that SetUp put there.
    EXPECT_EQ(browser.opened(), std::vector<std::string>{"http://www.ovuno.com/dll/"});
}

TEST_F(RegistrationDialogTest, SuccessWithOkOpensThePlayersPageAndForgetsNothing) {
    LoopbackServer server(LoopbackServer::Mode::Reply, "0");
    useScoreServer(server.port());
    online::RegistrationDialog controller(context());
    FakeDialog dialog(131);
    // OK in the thank-you box is what opens the player's page; with Cancel the browser would stay
    // unused after this reply. The password holds an ampersand and an equals sign, which must
    // become %26 and %3D or they would split the query.
    dialog.answers = {MessageAnswer::Ok};
    pressOk(dialog, controller, "anna@example.se", "p&w=1");
    ASSERT_TRUE(dialog.ended);
    ASSERT_EQ(dialog.boxes.size(), 1u);
    // A server that names no path for a proof takes none: the box says so.
    EXPECT_EQ(dialog.boxes[0], std::string("Reg OK: ") + texts.lookup("[regok_body]") +
                                   "\r\n\r\n" + texts.lookup("[reg_proof_none]"));
    ASSERT_EQ(browser.opened().size(), 1u);
    // SetUp reset the shared id, so one that is not zero now was made during the test, and the
    // address must carry the same one.
    const std::string id = online::computerIdText();
    EXPECT_NE(id, "00000000-0000-0000-0000-000000000000");  // created for this registration
    EXPECT_EQ(browser.opened()[0], "http://www.ovuno.com/user/default.asp?computerid=" + id +
                                       "&gameid=27&loginname=anna%40example.se"
                                       "&loginpassword=p%26w%3D1&showable=1");
    EXPECT_STREQ(store.readString(text::kLastLoginValue), "anna@example.se");
    // The password is never stored.
    platform::StoredValue value;
    // Looks in the settings backend itself, under the same key path the store was opened on.
    EXPECT_FALSE(settings.peek(text::kProgramKeyPath, "password", value));
}

// proofResult needs just the texts and a record, so no server runs here. An empty path means the
// server takes no proofs, and a path without a usable answer means it did not say. Otherwise the
// result is either verified or a refusal whose kind picks the words: "kind version" gives the
// sentence about another version of the game. Kind "none" reads the same as an empty path.
TEST_F(RegistrationDialogTest, TheResultSaysWhatTheServerMadeOfTheProofInTheGamesLanguage) {
    struct Case {
        const char* what;
        const char* path;  // the proof path the reply named
        const char* answer;  // the server's answer to the proof; null: none came
        const char* english;
        const char* swedish;
    } cases[] = {
        {"an old server", "", nullptr, "does not check how a score was played",
         "kontrollerar inte hur en po\xE4ng spelades"},
        {"a path that takes no proof", "/proof/1", "refused proofs are not taken here\nkind none",
         "does not check how a score was played", "kontrollerar inte"},
        {"no answer to the proof", "/proof/1", nullptr, "did not say whether",
         "svarade inte p\xE5 om"},
        {"an answer that is neither", "/proof/1", "<html>", "did not say whether", "svarade inte"},
        {"verified", "/proof/1", "verified\n", "listed among the verified scores",
         "listas bland de verifierade"},
        {"busy", "/proof/1", "refused the server is busy\nkind busy\n", "too busy",
         "hann inte kontrollera"},
        {"a damaged proof", "/proof/1", "refused the proof is damaged\nkind unreadable",
         "not listed: the record arrived damaged", "listas inte: inspelningen kom fram skadad"},
        {"another version", "/proof/1", "refused rules version 9\nkind version",
         "another version of the game", "en annan version av spelet"},
        {"a replay that differs", "/proof/1", "refused the state differs (pass 24)\nkind replay",
         "went otherwise than recorded", "gick det inte som i inspelningen"},
        {"another score", "/proof/1", "refused the registered score 9\nkind score",
         "did not reach this score", "inte den h\xE4r po\xE4ngen"},
        {"too long a play time", "/proof/1", "refused the replay plays 9 ms\nkind time",
         "took longer than the time", "tog l\xE4ngre tid"},
        {"past the caps", "/proof/1", "refused the replay went past its time limit\nkind limits",
         "larger than the server can check", "st\xF6rre \xE4n servern"},
        {"a used link", "/proof/1", "refused the link is used\nkind link", "sent twice",
         "skickades tv\xE5 g\xE5nger"},
        {"a ticket that does not hold", "/proof/1", "refused the ticket expired\nkind ticket",
         "ticket from the server did not hold", "biljett fr\xE5n servern h\xF6ll inte"},
        // A server of a newer kind, or none named: the plain words of a fault, never the
        // server's own English.
        {"a kind the game does not know", "/proof/1", "refused something new\nkind novel",
         "found a fault in it", "hittade ett fel i den"},
        {"no kind", "/proof/1", "refused the state differs", "found a fault in it",
         "hittade ett fel i den"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        online::ScoreRegistration answered;
        answered.clear();
        answered.proofPath = c.path;
        // With a null answer, proofAnswer stays as clear() left it, which stands for a proof the
        // server never answered.
        if (c.answer) answered.proofAnswer = online::readProofAnswer(c.answer);
        texts.setLanguage(text::englishTable);
        const std::string english = online::RegistrationDialog::proofResult(texts, answered);
        EXPECT_NE(english.find(c.english), std::string::npos) << english;
        texts.setLanguage(text::swedishTable);
        const std::string swedish = online::RegistrationDialog::proofResult(texts, answered);
        EXPECT_NE(swedish.find(c.swedish), std::string::npos) << swedish;
        // The table's text has a {why} mark where the reason goes; it must be replaced before the
        // player sees the sentence.
        EXPECT_EQ(swedish.find("{why}"), std::string::npos);
        // Several refusals above say "the state differs", so the word "state" in the result would
        // mean that the server's reason had been passed on.
        EXPECT_EQ(english.find("state"), std::string::npos) << "never the server's own words";
    }
}

TEST_F(RegistrationDialogTest, TamperedScoreTravelsNegativeAndTheFormCarriesTheRecord) {
    LoopbackServer server(LoopbackServer::Mode::Reply, "0");
    useScoreServer(server.port());
    // With the flag up, the score 123 is sent as -123. The flag is shared by the whole process;
    // the base fixture resets it before and after each test.
    engine::raiseTamperFlag();
    // Copied before the press, because the reply 0 resets the best score and the words that hold
    // it would no longer be those that were sent.
    const std::int32_t guard[2] = {record.guardWords[0], record.guardWords[1]};
    online::RegistrationDialog controller(context());
    FakeDialog dialog(131);
    pressOk(dialog, controller, "anna@example.se", "pw");
    ASSERT_EQ(server.requests().size(), 1u);
    const std::string body = server.requests()[0].body;
    // The ampersands on both sides make the match cover a whole field, so a longer value that
    // merely begins with the same characters does not pass.
    EXPECT_NE(body.find("&f4=" + online::scrambleField("-123") + "&"), std::string::npos) << body;
    EXPECT_NE(body.find("&f5=" + online::scrambleField("4000") + "&"), std::string::npos);
    EXPECT_NE(body.find("&f5b=" + online::scrambleField("9000") + "&"), std::string::npos);
    // The guard words as they held the best score when it was sent.
    EXPECT_NE(body.find("&fe=" + online::scrambleField(std::to_string(guard[0])) +
                        "&ff=" + online::scrambleField(std::to_string(guard[1])) + "&"),
              std::string::npos);
}

TEST_F(RegistrationDialogTest, CancelEndsAndNewUserOpensTheSignUpPage) {
    online::RegistrationDialog controller(context());
    FakeDialog dialog(131);
    controller.onOpen(dialog);
    // Opens the same address as result code 2, but without sending anything, and the dialog stays
    // open.
    controller.onCommand(dialog, online::RegistrationDialog::kNewUser);
    EXPECT_FALSE(dialog.ended);
    EXPECT_EQ(browser.opened(),
              std::vector<std::string>{
                  "http://redirect.ovuno.com/redirect.asp?gameid=27&button=new_user"});
    // Moving the dialog calls the repaint callback from context() once.
    controller.onMove(dialog);
    EXPECT_EQ(repaints, 1);
    // 2 is the button that the opening test finds labelled "Cancel".
    controller.onCommand(dialog, 2);
    EXPECT_TRUE(dialog.ended);
}

}  // namespace
}  // namespace zavelle::testing
