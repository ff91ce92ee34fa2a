// Dialogs 131 and 380 while their work runs away from the dialog: the buttons that could
// start it again are greyed and ignored meanwhile; Cancel abandons a registration on its way
// and leaves the dialog as after a failure; a registration that got no usable answer
// names the cause in the language in force; a game that could not be handed to a browser
// is not reported as sent, and what was typed stays.
#include <gtest/gtest.h>

#include <chrono>

#include "FakeDialog.h"
#include "LoopbackServer.h"
#include "OnlineFixture.h"
#include "engine/CounterNode.h"
#include "online/RegistrationDialog.h"
#include "online/ScoreRegistration.h"
#include "online/SendGameDialog.h"
#include "online/TransferStatus.h"
#include "platform/Clock.h"
#include "text/RegistryStore.h"
#include "text/TextTable.h"

namespace zavelle::testing {
namespace {

using platform::MessageAnswer;
using testing::LoopbackServer;

// These are the ids Windows gives to the standard OK and Cancel buttons.
constexpr int kOk = 1;
constexpr int kCancel = 2;

// Real milliseconds, for the time a transfer took.
class SteadyClock : public platform::Clock {
  public:
    // The cast keeps the low 32 bits, so the value wraps after about 49.7 days. A difference of
    // two readings in unsigned arithmetic stays right across one wrap.
    std::uint32_t now() override {
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    // Does nothing, so code that sleeps on this clock goes on at once. Time passes just by the
    // real duration of the transfers.
    void sleep(std::uint32_t) override {}
    std::uint32_t minTimerPeriod() override { return 1; }
    void beginTimerPeriod(std::uint32_t) override {}
};

// A dialog that shows what its controller did while the work ran, and lets the player
// press buttons meanwhile.
class BusyDialog : public testing::FakeDialog {
  public:
    using FakeDialog::FakeDialog;
    void enableControl(int controlId, bool enabled) override { enabledNow[controlId] = enabled; }
    void setMessageLabels(const platform::MessageLabels& given) override { labels = given; }
    void runInBackground(const std::function<void()>& work,
                         const std::function<void()>& done) override {
        ++works;
        okTextDuring = texts[kOk];
        enabledDuring = enabledNow;
        if (duringWork) duringWork();
        if (abandoned) {
            leftWork = work;  // runs out on its own, later
            return;
        }
        work();
        done();
    }
    void abandonBackground() override { abandoned = true; }
    bool abandoned = false;
    std::function<void()> leftWork;
    std::map<int, bool> enabledNow, enabledDuring;
    std::string okTextDuring;
    std::function<void()> duringWork;
    platform::MessageLabels labels;
    int works = 0;
};

// Sets up what both dialogs need: a clock that measures real time, English texts, an opened store
// and a best score of 50. The tests then drive a controller directly through onOpen and onCommand,
// with BusyDialog in place of the window.
class DialogWorkTest : public testing::OnlineFixture {
  protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        // Comes after the base SetUp, so that the real clock is the one left in force. The reason
        // for a failure depends on how long the transfer took, which a clock that stands still
        // could not tell.
        platform::services().clock = &clock;
        texts.setLanguage(text::englishTable);
        store.open(settings, text::kProgramKeyPath);
        // The order matters: the record is cleared, the counter is attached to its guard words,
        // and the score is set last, so no later step wipes the 50.
        record.clear();
        bestScore.moveStorage(record.guardWords);
        bestScore.set(50);
        online::onlineSettings().webServer = online::ServerAddress{"www.ovuno.com", 80};
        online::onlineSettings().redirectServer = online::ServerAddress{"redirect.ovuno.com", 80};
    }
    online::RegistrationDialog::Context context() {
        return {record, bestScore, nullptr, texts, store, 1000, 2000, [] {}};
    }
    void pressOk(BusyDialog& dialog, online::RegistrationDialog& controller) {
        controller.onOpen(dialog);
        // Typed after onOpen, so that anything the controller fills in while opening cannot
        // replace the test's name and password.
        dialog.texts[online::RegistrationDialog::kUserName] = "anna@example.se";
        dialog.texts[online::RegistrationDialog::kPassword] = "pw";
        controller.onCommand(dialog, kOk);
    }

    SteadyClock clock;
    text::TextTable texts;
    text::RegistryStore store;
    online::ScoreRegistration record;
    engine::CounterNode bestScore;
};

TEST_F(DialogWorkTest, WhileSendingOnlyTheSignUpPageCanBeAskedFor) {
    LoopbackServer server(LoopbackServer::Mode::Reply, "2");
    useScoreServer(server.port());
    online::RegistrationDialog controller(context());
    BusyDialog dialog(131);
    dialog.duringWork = [&] {
        controller.onCommand(dialog, kOk);
        controller.onCommand(dialog, online::RegistrationDialog::kNewUser);
    };
    pressOk(dialog, controller);
    EXPECT_EQ(dialog.works, 1);
    EXPECT_EQ(dialog.okTextDuring, "Sending...");
    EXPECT_EQ(dialog.enabledDuring[kOk], false);
    EXPECT_EQ(dialog.enabledDuring.count(kCancel), 0u);  // Cancel is never greyed
    EXPECT_EQ(dialog.enabledNow[kOk], true);
    EXPECT_EQ(dialog.enabledNow.count(kCancel), 0u);
    EXPECT_FALSE(dialog.ended);
    EXPECT_EQ(server.requests().size(), 1u);
    // The sign-up page asked for meanwhile, then the one code 2 opens.
    EXPECT_EQ(browser.opened().size(), 2u);
    EXPECT_EQ(dialog.texts[kOk], "Try again");
    EXPECT_EQ(dialog.texts[online::RegistrationDialog::kFailureReason],
              "No member with that address.");  // the server's own answer
    // Afterwards Cancel works again.
    controller.onCommand(dialog, kCancel);
    EXPECT_TRUE(dialog.ended);
}

// Cancel during the send abandons it: the dialog stays, as after a failure, and what the
// transfer brings afterwards (here the server's "accepted") reaches neither it nor the record.
TEST_F(DialogWorkTest, CancelDuringTheSendAbandonsItAndTheDialogOffersATryAgain) {
    LoopbackServer server(LoopbackServer::Mode::Reply, "0");
    useScoreServer(server.port());
    online::RegistrationDialog controller(context());
    BusyDialog dialog(131);
    dialog.duringWork = [&] { controller.onCommand(dialog, kCancel); };
    pressOk(dialog, controller);
    EXPECT_TRUE(dialog.abandoned);
    EXPECT_FALSE(dialog.ended);
    EXPECT_EQ(dialog.texts[kOk], "Try again");
    EXPECT_EQ(dialog.texts[online::RegistrationDialog::kFailureReason], "Sending was cancelled.");
    EXPECT_EQ(dialog.enabledNow[kOk], true);
    ASSERT_TRUE(dialog.leftWork);
    dialog.leftWork();  // the abandoned transfer runs out: it stops before sending anything
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(bestScore.get(), 50);
    EXPECT_FALSE(record.replyReceived);
    EXPECT_TRUE(dialog.boxes.empty());

    // Try again sends, and now the server's "accepted" counts.
    dialog.duringWork = nullptr;
    dialog.abandoned = false;
    dialog.answers = {MessageAnswer::Cancel};
    controller.onCommand(dialog, kOk);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(bestScore.get(), 0);
    EXPECT_TRUE(dialog.ended);
}

TEST_F(DialogWorkTest, ARegistrationWithoutAnswerSaysWhy) {
    struct Row {
        const char* name;
        LoopbackServer::Mode mode;
        int status;
        const char* body;
        bool refused;
        const char* reason;
    } const rows[] = {
        {"refused", LoopbackServer::Mode::Reply, 200, "0", true,
         "Could not reach the score server."},
        {"no answer", LoopbackServer::Mode::NeverAnswer, 200, "0", false,
         "No answer from the score server within 1 s."},
        {"error page", LoopbackServer::Mode::Reply, 500, "0", false,
         "The score server answered with an error."},
        {"not found", LoopbackServer::Mode::Reply, 404, "0", false,
         "The score server answered with an error."},
        {"no result code", LoopbackServer::Mode::Reply, 200, "<html>portal</html>", false,
         "The score server answered with an error."},
    };
    // Every row fails first and then succeeds with the same controller and dialog, which shows
    // that a failed try leaves nothing behind that blocks the next one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackServer server(row.mode, row.body, row.status);
        // The refused row leaves its own server unused and aims at a port where nothing listens.
        // The limit of 1 second keeps the row without an answer short, and is the number its text
        // must name.
        useScoreServer(row.refused ? LoopbackServer::closedPort() : server.port(), 1);
        online::RegistrationDialog controller(context());
        BusyDialog dialog(131);
        pressOk(dialog, controller);
        EXPECT_FALSE(dialog.ended);
        EXPECT_EQ(dialog.texts[kOk], "Try again");
        EXPECT_EQ(dialog.texts[online::RegistrationDialog::kFailureReason], row.reason);

        // The next try starts without the old reason; a success ends the dialog.
        LoopbackServer good(LoopbackServer::Mode::Reply, "0");
        useScoreServer(good.port(), 1);
        std::string reasonDuring = "?";
        // Set after the first try, so it sees the second one. The old reason must be gone before
        // the work starts, not merely once an answer has come.
        dialog.duringWork = [&] {
            reasonDuring = dialog.texts[online::RegistrationDialog::kFailureReason];
        };
        controller.onCommand(dialog, kOk);
        EXPECT_EQ(reasonDuring, "");
        EXPECT_TRUE(dialog.ended);
        // Puts the score back so that the next row starts from the same 50 after this successful
        // registration.
        bestScore.set(50);
    }
}

TEST_F(DialogWorkTest, TheReasonIsInTheLanguageInForceAndItsButtonsToo) {
    texts.setLanguage(text::swedishTable);
    useScoreServer(LoopbackServer::closedPort(), 1);
    online::RegistrationDialog controller(context());
    BusyDialog dialog(131);
    pressOk(dialog, controller);
    // The expected bytes are Windows-1252, one byte a letter. A hex escape runs on over any hex
    // digits after it, so a literal with a letter from a to f straight after such a byte would
    // have to be split.
    EXPECT_EQ(dialog.texts[online::RegistrationDialog::kFailureReason],
              "Kunde inte n\xe5 po\xe4ngservern.");
    // The button labels follow the table in force too; they reach the dialog through
    // setMessageLabels.
    EXPECT_EQ(dialog.labels.cancel, "Avbryt");
    EXPECT_EQ(dialog.labels.yes, "Ja");
    EXPECT_EQ(dialog.labels.no, "Nej");
}

TEST(FailureReasonTest, ErrorPagesTimeOutsAndTheRest) {
    text::TextTable texts;
    texts.setLanguage(text::englishTable);
    // The number decides first: a 500 after 30000 ms is still an error page. For libcurl's 28
    // (timed out), 29900 ms counts as the 30 s limit, since a transfer may end slightly early by
    // this clock. With a limit of 0, 12 ms must not be taken for a time-out, so the last row
    // expects the unreachable text.
    struct Case {
        std::int32_t number;
        std::uint32_t elapsedMs;
        long timeout;
        const char* reason;
    } const cases[] = {
        {500, 30000, 30, "The score server answered with an error."},
        {302, 10, 30, "The score server answered with an error."},
        {online::TransferStatus::kNoResult, 10, 30, "The score server answered with an error."},
        {28, 30000, 30, "No answer from the score server within 30 s."},
        {28, 29900, 30, "No answer from the score server within 30 s."},  // the limit, about
        {7, 12, 30, "Could not reach the score server."},
        {7, 12, 0, "Could not reach the score server."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            online::RegistrationDialog::failureReason(texts, c.number, c.elapsedMs, c.timeout),
            c.reason)
            << c.number << " " << c.elapsedMs;
}

TEST_F(DialogWorkTest, AGameNoBrowserTookIsNotReportedSent) {
    // Nothing listens at the score server in this test, yet the second press below gets its
    // message box: the outcome depends on the browser alone.
    useScoreServer(LoopbackServer::closedPort());
    online::SendGameDialog controller(texts, "", [] {});
    BusyDialog dialog(380);
    controller.onOpen(dialog);
    EXPECT_EQ(dialog.focus, online::SendGameDialog::kSender);  // the first empty field
    dialog.texts[online::SendGameDialog::kSender] = "me@x.se";
    dialog.texts[online::SendGameDialog::kRecipient] = "you@y.se";
    browser.setAvailable(false);
    // Cancel pressed during the hand-over must be ignored, or the dialog would have ended by the
    // checks below.
    dialog.duringWork = [&] { controller.onCommand(dialog, kCancel); };
    controller.onCommand(dialog, kOk);
    EXPECT_EQ(dialog.enabledDuring[kOk], false);
    EXPECT_FALSE(dialog.ended);
    EXPECT_TRUE(dialog.boxes.empty());  // no "The game has been sent"
    // The error goes through the dialog system's own box, not the dialog's, so the two lists tell
    // failure and success apart.
    EXPECT_EQ(dialogs.boxes, std::vector<std::string>{"error: Unable to open web browser window"});
    EXPECT_EQ(dialog.texts[online::SendGameDialog::kRecipient], "you@y.se");
    EXPECT_EQ(dialog.enabledNow[kOk], true);

    // With a browser the same press sends, asks, and empties the friend's field.
    browser.setAvailable(true);
    dialog.duringWork = nullptr;
    // One scripted Yes for the one box expected. Without it the fake answers Cancel, and the
    // checks that the field is emptied and the dialog stays open would test another path.
    dialog.answers = {MessageAnswer::Yes};
    controller.onCommand(dialog, kOk);
    ASSERT_EQ(dialog.boxes.size(), 1u);
    EXPECT_EQ(dialog.texts[online::SendGameDialog::kRecipient], "");
    EXPECT_FALSE(dialog.ended);

    // With a sender passed in, the first empty field is the friend's, so the focus moves there.
    online::SendGameDialog proposed(texts, "me@x.se", [] {});
    BusyDialog second(380);
    proposed.onOpen(second);
    EXPECT_EQ(second.focus, online::SendGameDialog::kRecipient);
}

}  // namespace
}  // namespace zavelle::testing
