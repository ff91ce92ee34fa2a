// Dialogs 129 and 135 on the scripted dialog host.
#include <gtest/gtest.h>

#include <string>

#include "platform/eventlog/EventLog.h"
#include "platform/headless/ScriptedDialogs.h"
#include "shell/MessageDialogs.h"
#include "shell/ShellState.h"
#include "text/TextTable.h"

namespace zavelle::testing {
namespace {

using platform::eventlog::eventLog;
using platform::headless::ScriptedDialogs;

// Opens the register question (135) and the information dialog (129) on a scripted host and checks
// their answers, their texts and what they change in the shell state. A test fills `shell`,
// scripts button presses by dialog id, then calls question() or information(), whose continuation
// puts the button in `result`. With the host's default setting the answer is there when the helper
// returns; after setAnswerLater(true) it arrives only through answerOpenDialog(). What a dialog
// displayed is read back from the event log.
class MessageDialogsTest : public ::testing::Test {
  protected:
    // The button the dialog closed with, or -1 while it is open.
    int question() {
        // Reset first, so that the answer of an earlier dialog cannot pass for this one's.
        result = -1;
        shell::openRegisterQueryDialog(dialogs, nullptr, texts, shell,
                                       [this](int r) { result = r; });
        return result;
    }
    int information() {
        result = -1;
        shell::openInfoDialog(dialogs, nullptr, texts, shell, [this](int r) { result = r; });
        return result;
    }
    // The tests compare English labels, so the language is set here. The event log is reached
    // through a global function and outlives a fixture, so lines of earlier tests are dropped.
    void SetUp() override {
        ASSERT_TRUE(texts.setLanguage(text::englishTable));
        platform::eventlog::eventLog().clearLines();
    }
    // Returns void because ASSERT_TRUE needs it; a script that does not parse ends this helper,
    // not the calling test.
    void script(const char* text) {
        std::string error;
        ASSERT_TRUE(dialogs.parse(text, error)) << error;
    }
    // Counts from the end: 0 is the newest line, 1 the one before it. After a dialog has been
    // answered, its opening is at 1.
    const std::string& lastLog(std::size_t back = 0) {
        const auto& lines = platform::eventlog::eventLog().lines();
        EXPECT_GT(lines.size(), back);
        return lines[lines.size() - 1 - back];
    }

    text::TextTable texts;
    shell::ShellState shell;
    platform::headless::ScriptedDialogs dialogs;
    // A member, not a local of question(), because a continuation may write it after the helper
    // has returned.
    int result = -1;
};

TEST_F(MessageDialogsTest, RegisterQuestionYesRequestsTheRegistration) {
    struct Case {
        const char* script;
        bool pending;
        int result;
        bool requested;
    } cases[] = {
        {"135 press 6\n", true, 6, true},
        {"135 press 7\n", true, 7, false},
        {"135 press 6\n", false, 6, false},  // no new best: Yes only closes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The first case leaves registrationRequested true; without a fresh state the second,
        // which expects false, would fail.
        shell = shell::ShellState{};
        shell.newBestPending = c.pending;
        script(c.script);
        EXPECT_EQ(question(), c.result);
        EXPECT_EQ(shell.registrationRequested, c.requested);
    }
}

TEST_F(MessageDialogsTest, RegisterQuestionShowsItsTextsAndEscapeAnswersNo) {
    shell.newBestPending = true;
    // Nothing scripted: ESC is sent (as the close box sends it), which answers No.
    EXPECT_EQ(question(), platform::kIdNo);
    EXPECT_FALSE(shell.registrationRequested);
    const std::string& opened = lastLog(1);
    EXPECT_NE(opened.find("\"id\":135"), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"title\":\"Register your score\""), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"6\":\"Yes\""), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"7\":\"No\""), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"1009\":\"Do you want to register"), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"focus\":6"), std::string::npos) << opened;
}

TEST_F(MessageDialogsTest, InformationDialogShowsHeadingAndBodyAndOkClearsThem) {
    shell.infoHeading = "How to play";
    shell.infoBody = "Line one\r\nLine \"two\"";
    shell.infoPending = true;
    script("129 press 1\n");
    EXPECT_EQ(information(), platform::kIdOk);
    EXPECT_EQ(shell.infoHeading, nullptr);
    EXPECT_EQ(shell.infoBody, nullptr);
    EXPECT_EQ(dialogs.remaining(), 0u);
    const std::string& opened = lastLog(1);
    EXPECT_NE(opened.find("\"title\":\"How to play\""), std::string::npos) << opened;
    // The log escapes its texts: the CR, LF and quotes of the body appear as backslash sequences.
    EXPECT_NE(opened.find("\"1007\":\"Line one\\r\\nLine \\\"two\\\"\""), std::string::npos)
        << opened;
    EXPECT_NE(opened.find("\"1\":\"OK\""), std::string::npos) << opened;
}

TEST_F(MessageDialogsTest, EscapeAndTheCloseBoxCloseTheInformationAsOkDoes) {
    shell.infoHeading = "How to play";
    shell.infoBody = "x";
    script("129 press 2\n");  // ESC and the close box send Cancel
    // Button 2 was pressed, yet the continuation is given OK, so callers see one result however
    // the dialog closes.
    EXPECT_EQ(information(), platform::kIdOk);
    EXPECT_EQ(shell.infoHeading, nullptr);
    EXPECT_EQ(dialogs.remaining(), 0u);
}

TEST_F(MessageDialogsTest, AnswersForAnotherDialogWaitForIt) {
    shell.infoHeading = "x";
    script("135 press 7\n");
    // The information dialog opens first: the answer is not its own, so it is kept.
    information();
    EXPECT_EQ(dialogs.remaining(), 1u);
    shell.newBestPending = true;
    EXPECT_EQ(question(), platform::kIdNo);
    EXPECT_EQ(dialogs.opened(), (std::vector<int>{129, 135}));
}

TEST_F(MessageDialogsTest, AnsweredLaterADialogFinishesThroughItsContinuation) {
    dialogs.setAnswerLater(true);
    shell.newBestPending = true;
    script("135 press 6\n129 press 1\n");
    EXPECT_EQ(question(), -1);  // open, unanswered
    EXPECT_TRUE(dialogs.dialogWaiting());
    EXPECT_FALSE(shell.registrationRequested);
    // Opening takes nothing from the script; an entry is used only when the dialog is answered.
    EXPECT_EQ(dialogs.remaining(), 2u);
    ASSERT_TRUE(dialogs.answerOpenDialog());
    EXPECT_EQ(result, platform::kIdYes);
    EXPECT_TRUE(shell.registrationRequested);
    EXPECT_FALSE(dialogs.dialogWaiting());
    EXPECT_FALSE(dialogs.answerOpenDialog());  // none waits now
    // The continuation may open the next dialog, which waits in its turn.
    shell.infoHeading = "x";
    // The script's only entry for 135 is used up, so this question gets ESC while "129 press 1"
    // stays for the information dialog. The outer continuation ignores its answer and opens 129
    // from within answerOpenDialog().
    shell::openRegisterQueryDialog(dialogs, nullptr, texts, shell, [this](int) {
        shell::openInfoDialog(dialogs, nullptr, texts, shell, [this](int r) { result = r; });
    });
    ASSERT_TRUE(dialogs.answerOpenDialog());  // 135: ESC, which answers No
    EXPECT_TRUE(dialogs.dialogWaiting());     // 129
    ASSERT_TRUE(dialogs.answerOpenDialog());
    // `result` still held 6 (Yes) from the first question, so OK here shows that the inner
    // continuation ran.
    EXPECT_EQ(result, platform::kIdOk);
    EXPECT_EQ(dialogs.opened(), (std::vector<int>{135, 135, 129}));
}

}  // namespace
}  // namespace zavelle::testing
