// Dialogs 129 and 135 on the scripted dialog host, the script's format, and the event log.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/headless/EventLog.h"
#include "platform/headless/ScriptedDialogs.h"
#include "shell/MessageDialogs.h"
#include "shell/ShellState.h"
#include "text/TextTable.h"
#include "ui/Templates.h"

namespace zavelle {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::headless::eventLog;
using platform::headless::ScriptedDialogs;

// Runs dialogs without a screen: a script supplies the presses, typed texts and box answers, and
// the host feeds them to a controller. Tests load a script, run a dialog to its end, then check
// its result, the ShellState it changed, the answers left over and the lines written to the event
// log. The log is shared by the whole process, so SetUp clears it before each test. Further tests
// cover bad scripts, password masking and the log's file format, the last with a log of its own.
class DialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The titles and button texts expected below are the English ones.
        ASSERT_TRUE(texts.setLanguage(englishTable));
        eventLog().clearLines();
    }
    void script(const char* text) {
        std::string error;
        ASSERT_TRUE(dialogs.parse(text, error)) << error;
    }
    // Counts back from the newest line: 0 is the last one. After a dialog with no boxes the last
    // line is its closing and lastLog(1) its opening. The reference points into the log, so use it
    // before more is written.
    const std::string& lastLog(std::size_t back = 0) {
        const auto& lines = eventLog().lines();
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
        EXPECT_GT(lines.size(), back);
        return lines[lines.size() - 1 - back];
    }

    TextTable texts;
    ShellState shell;
    ScriptedDialogs dialogs;
};

TEST_F(DialogsTest, RegisterQuestionYesRequestsTheRegistration) {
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
        // A fresh state for each case, or the request made by the first would still be set in the
        // second.
        shell = ShellState{};
        shell.newBestPending = c.pending;
        script(c.script);
        EXPECT_EQ(runRegisterQueryDialog(dialogs, nullptr, texts, shell), c.result);
        // Yes returns 6 with or without a pending best score, so the result alone does not tell
        // whether a registration was requested.
        EXPECT_EQ(shell.registrationRequested, c.requested);
    }
}

TEST_F(DialogsTest, RegisterQuestionShowsItsTextsAndIgnoresEscape) {
    shell.newBestPending = true;
    // Nothing scripted: ESC is sent, which the question ignores; the host then closes it.
    EXPECT_EQ(runRegisterQueryDialog(dialogs, nullptr, texts, shell), platform::kIdCancel);
    EXPECT_FALSE(shell.registrationRequested);
    const std::string& opened = lastLog(1);
    EXPECT_NE(opened.find("\"id\":135"), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"title\":\"Register your score\""), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"6\":\"Yes\""), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"7\":\"No\""), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"1009\":\"Do you want to register"), std::string::npos) << opened;
    EXPECT_NE(opened.find("\"focus\":6"), std::string::npos) << opened;
}

TEST_F(DialogsTest, InformationDialogShowsHeadingAndBodyAndOkClearsThem) {
    shell.infoHeading = "How to play";
    shell.infoBody = "Line one\r\nLine \"two\"";
    shell.infoPending = true;
    script("129 press 2\n129 press 1\n");  // Cancel is ignored, OK closes
    EXPECT_EQ(runInfoDialog(dialogs, nullptr, texts, shell), platform::kIdOk);
    // The pointers are cleared on OK, so the text of one opening does not stay for the next.
    EXPECT_EQ(shell.infoHeading, nullptr);
    EXPECT_EQ(shell.infoBody, nullptr);
    // Both lines were used: the ignored Cancel is taken from the script and does not wait for a
    // later dialog.
    EXPECT_EQ(dialogs.remaining(), 0u);
    const std::string& opened = lastLog(1);
    EXPECT_NE(opened.find("\"title\":\"How to play\""), std::string::npos) << opened;
    // The log line is JSON, so the line break and the quotes in the body appear escaped.
    EXPECT_NE(opened.find("\"1007\":\"Line one\\r\\nLine \\\"two\\\"\""), std::string::npos)
        << opened;
    EXPECT_NE(opened.find("\"1\":\"OK\""), std::string::npos) << opened;
}

TEST_F(DialogsTest, AnswersForAnotherDialogWaitForIt) {
    shell.infoHeading = "x";
    script("135 press 7\n");
    // The information dialog opens first: the answer is not its own, so it is kept.
    runInfoDialog(dialogs, nullptr, texts, shell);
    EXPECT_EQ(dialogs.remaining(), 1u);
    shell.newBestPending = true;
    EXPECT_EQ(runRegisterQueryDialog(dialogs, nullptr, texts, shell), platform::kIdNo);
    // Both openings are recorded in order, also the one that found no answer of its own.
    EXPECT_EQ(dialogs.opened(), (std::vector<int>{129, 135}));
}

// A controller that types are checked against: it echoes control 1017 into a box.
class EchoController : public platform::DialogController {
  public:
    void onOpen(platform::Dialog& d) override { d.limitText(1017, 5); }
    void onCommand(platform::Dialog& d, int id) override {
        if (id == platform::kIdOk) {
            answers.push_back(d.messageBox(d.controlText(1017), "caption", MessageButtons::YesNo));
            // Ending does not leave this function, so the edit is cleared after No as well. After
            // Yes the dialog stays open, and the next scripted text goes into an empty edit.
            if (answers.back() == MessageAnswer::No) d.end(1);
            d.setControlText(1017, "");
        } else if (id == platform::kIdCancel) {
            d.end(2);
        }
    }
    std::vector<MessageAnswer> answers;
};

TEST_F(DialogsTest, TypedTextPressesAndBoxAnswersAreTakenInOrder) {
    script(
        "# send twice, then stop\n"
        "380 type 1017 friend@example.org\n"
        "380 press 1\n"
        "box yes\n"
        "380 type 1017 b\xc3\xa4r\n"
        "380 press 1\n"
        "box no\n");
    EchoController controller;
    // The result 1 comes from end(1) after the second box. The log then ends with first box,
    // second box, closing, which is why lastLog(2) and lastLog(1) are read below.
    EXPECT_EQ(dialogs.runModal(*platform::dialogTemplate(380), controller, nullptr), 1);
    EXPECT_EQ(controller.answers,
              (std::vector<MessageAnswer>{MessageAnswer::Yes, MessageAnswer::No}));
    // The typed text was cut at the edit's limit; the second is converted from UTF-8.
    EXPECT_NE(lastLog(2).find("\"text\":\"frien\""), std::string::npos) << lastLog(2);
    EXPECT_NE(lastLog(1).find("\"text\":\"b\xc3\xa4r\",\"caption\":\"caption\",\"buttons\":\"yes_"
                              "no\",\"answer\":\"no\""),
              std::string::npos)
        << lastLog(1);
}

// Reads what a scripted dialog holds when its OK is pressed.
struct ReadBack : platform::DialogController {
    void onOpen(platform::Dialog& d) override { d.limitText(1003, 6); }
    void onCommand(platform::Dialog& d, int id) override {
        if (id != 1) return d.end(id);
        texts.push_back(d.controlText(1003));
        unsendable.push_back(d.controlHasUnsendableText(1003));
        // The fourth OK ends the dialog, matching the four typed texts in the script.
        if (texts.size() == 4) d.end(id);
    }
    std::vector<std::string> texts;
    std::vector<bool> unsendable;
};

TEST_F(DialogsTest, TypedTextIsUtf8ReadAsTheDesktopReadsIt) {
    script(
        "131 type 1003 a\xf0\x9f\x98\x80"
        "b\n"  // an emoji
        "131 press 1\n"
        "131 type 1003 \xe6\x9d\xb1\xd7\xa9\xc3\xa4\xe2\x82\xac\n"  // CJK, Hebrew, a-umlaut, euro
        "131 press 1\n"
        "131 type 1003 \xc3\xa5\xc3\xa4\xc3\xb6"
        "abcdef\n"  // cut at 6 characters
        "131 press 1\n"
        "131 type 1003 ab\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80x\n"
        "131 press 1\n");
    ReadBack controller;
    dialogs.runModal(*platform::dialogTemplate(131), controller, nullptr);
    // Characters the one-byte set lacks become one "?" each, while the euro sign becomes byte 80.
    // The limit of 6 counts characters, not UTF-8 bytes: three accented letters take six bytes,
    // yet "abc" still fits. In the last text "ab" and four emoji make six, so the "x" is cut.
    EXPECT_EQ(controller.texts, (std::vector<std::string>{"a?b", "??\xE4\x80",
                                                          "\xE5\xE4\xF6"
                                                          "abc",
                                                          "ab????"}));
    // Only the third text has no replaced character. Being cut at the limit does not count as
    // unsendable.
    EXPECT_EQ(controller.unsendable, (std::vector<bool>{true, true, false, true}));
}

TEST_F(DialogsTest, MessageBoxesWithoutAFittingAnswerTakeTheSafeChoice) {
    struct Case {
        const char* script;
        MessageButtons buttons;
        MessageAnswer expected;
    } cases[] = {
        {"", MessageButtons::Ok, MessageAnswer::Ok},
        {"", MessageButtons::OkCancel, MessageAnswer::Cancel},
        {"", MessageButtons::YesNo, MessageAnswer::No},
        {"box yes\n", MessageButtons::YesNo, MessageAnswer::Yes},
        {"box ok\n", MessageButtons::OkCancel, MessageAnswer::Ok},
        {"box yes\n", MessageButtons::Ok, MessageAnswer::Ok},  // does not fit: used up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        script(c.script);
        EXPECT_EQ(dialogs.messageBox(nullptr, "t", "c", c.buttons), c.expected);
        EXPECT_EQ(dialogs.remaining(), 0u);
    }
}

TEST_F(DialogsTest, BadScriptLinesAreNamedAndNothingOfTheTextIsKept) {
    const char* bad[] = {
        "129 press\n",         "129 push 1\n",         "box maybe\n",  "x press 1\n",
        "129 press 1 extra\n", "129 type 1007 \xff\n", "box yes no\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(dialogs.parse(std::string("129 press 1\n") + text, error));
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
        EXPECT_EQ(dialogs.remaining(), 0u);
    }
    std::string error;
    EXPECT_FALSE(dialogs.load("/nonexistent/dialogs.txt", error));
    EXPECT_FALSE(error.empty());
}

TEST_F(DialogsTest, APasswordFilledInWhenADialogOpensIsNotLogged) {
    // Dialog 131 opened again in the same run proposes the password typed before.
    struct Prefill : platform::DialogController {
        void onOpen(platform::Dialog& d) override {
            d.setControlText(1003, "anna@example.se");
            d.setControlText(1004, "hemligt");
        }
        // Ends on whatever command comes, so the run finishes without a script.
        void onCommand(platform::Dialog& d, int id) override { d.end(id); }
    } controller;
    const platform::DialogTemplate* t = platform::dialogTemplate(131);
    ASSERT_NE(t, nullptr);
    dialogs.runModal(*t, controller, nullptr);
    const std::string& opened = lastLog(1);
    EXPECT_NE(opened.find("anna@example.se"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("hemligt"), std::string::npos) << opened;
    // The password control is masked already in the opening line, while the address beside it is
    // logged as it is.
    EXPECT_NE(opened.find("\"1004\":\"***\""), std::string::npos) << opened;
}

TEST(EventLog, WritesOneJsonObjectALineInUtf8) {
    // A file of this run's own: another test run on the machine may be doing the same.
    std::string path =
        (std::filesystem::temp_directory_path() / "zavelle-events-XXXXXX.jsonl").string();
    // Replaces the six X in place, so the path must be writable; the 6 is the length of ".jsonl",
    // which is kept.
    const int fd = mkstemps(path.data(), 6);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed, as the log opens the path itself.
    close(fd);
    platform::headless::EventLog log;
    ASSERT_TRUE(log.open(path));
    platform::headless::LogEntry e("settings_write");
    e.add("name", "lastLogin").add("value", "\xe5\xe4\xf6\t\x01").add("size", std::int64_t{3});
    log.write(e);
    log.write(platform::headless::LogEntry("browser").add("url", "http://x/?a=1&b=\"2\""));
    // Closed before reading, so that everything written is in the file.
    log.close();
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buffer, n),
              "{\"event\":\"settings_write\",\"name\":\"lastLogin\",\"value\":"
              "\"\xc3\xa5\xc3\xa4\xc3\xb6\\t\\u0001\",\"size\":3}\n"
              "{\"event\":\"browser\",\"url\":\"http://x/?a=1&b=\\\"2\\\"\"}\n");
    EXPECT_FALSE(log.open("/nonexistent/dir/log.jsonl"));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace zavelle
