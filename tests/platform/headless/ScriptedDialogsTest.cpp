// The scripted dialog host: typed text, presses and box answers taken in order, the
// script's format, and the event log it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/DialogSystem.h"
#include "platform/eventlog/EventLog.h"
#include "platform/headless/ScriptedDialogs.h"
#include "ui/Templates.h"

namespace zavelle::testing {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::eventlog::eventLog;
using platform::headless::ScriptedDialogs;

// Gives each test a fresh scripted host and an empty event log. The log is shared through
// eventLog(), so without the clearing, lines from an earlier test would remain in it.
class ScriptedDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override { eventLog().clearLines(); }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void script(const char* text) {
        std::string error;
        ASSERT_TRUE(dialogs.parse(text, error)) << error;
    }
    // Counts from the newest line: 0 is the last one written, 1 the one before it.
    const std::string& lastLog(std::size_t back = 0) {
        const auto& lines = eventLog().lines();
        EXPECT_GT(lines.size(), back);
        return lines[lines.size() - 1 - back];
    }

    ScriptedDialogs dialogs;
};

// A controller that types are checked against: it echoes control 1017 into a box.
class EchoController : public platform::DialogController {
  public:
    void onOpen(platform::Dialog& d) override { d.limitText(1017, 5); }
    void onCommand(platform::Dialog& d, int id) override {
        if (id == platform::kIdOk) {
            answers.push_back(d.messageBox(d.controlText(1017), "caption", MessageButtons::YesNo));
            // Answering No ends the dialog with 1, and Yes keeps it open for another round. The
            // lines after end() still run, so the edit is cleared in both cases.
            if (answers.back() == MessageAnswer::No) d.end(1);
            d.setControlText(1017, "");
        } else if (id == platform::kIdCancel) {
            // A result other than the 1 above, so the test can tell an end by the No answer from
            // an end by cancel.
            d.end(2);
        }
    }
    std::vector<MessageAnswer> answers;
};

TEST_F(ScriptedDialogsTest, TypedTextPressesAndBoxAnswersAreTakenInOrder) {
    // A step names the dialog, the action, the control or button and, for typing, the text up to
    // the line end. Lines starting with box answer message boxes in their order, and a line
    // starting with # is a comment.
    script(
        "# send twice, then stop\n"
        "380 type 1017 friend@example.org\n"
        "380 press 1\n"
        "box yes\n"
        "380 type 1017 b\xc3\xa4r\n"
        "380 press 1\n"
        "box no\n");
    EchoController controller;
    // runModal returns the value passed to end().
    EXPECT_EQ(dialogs.runModal(*ui::dialogTemplate(380), controller, nullptr), 1);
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
    // The limit counts characters after conversion: the nine characters of the third text are cut
    // to six, although its three accented letters alone already take six bytes in UTF-8.
    void onOpen(platform::Dialog& d) override { d.limitText(1003, 6); }
    void onCommand(platform::Dialog& d, int id) override {
        if (id != 1) return d.end(id);
        texts.push_back(d.controlText(1003));
        unsendable.push_back(d.controlHasUnsendableText(1003));
        // The dialog stays open over four presses, one for each typed text, and the fourth closes
        // it.
        if (texts.size() == 4) d.end(id);
    }
    std::vector<std::string> texts;
    std::vector<bool> unsendable;
};

TEST_F(ScriptedDialogsTest, TypedTextIsUtf8ReadAsTheDesktopReadsIt) {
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
    dialogs.runModal(*ui::dialogTemplate(131), controller, nullptr);
    // The texts arrive in a single-byte code page, where a-umlaut is E4 and the euro sign 80. A
    // character it lacks becomes one question mark, however many bytes it took in UTF-8. In the
    // last text "ab" and four emoji fill the limit of 6, so the x is cut.
    EXPECT_EQ(controller.texts, (std::vector<std::string>{"a?b", "??\xE4\x80",
                                                          "\xE5\xE4\xF6"
                                                          "abc",
                                                          "ab????"}));
    // True where a character had to be replaced. The third text was cut but fully converted, so it
    // is false.
    EXPECT_EQ(controller.unsendable, (std::vector<bool>{true, true, false, true}));
}

TEST_F(ScriptedDialogsTest, MessageBoxesWithoutAFittingAnswerTakeTheSafeChoice) {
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
    // With no answer left, a box takes Cancel or No if it has one, and otherwise Ok.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        script(c.script);
        EXPECT_EQ(dialogs.messageBox(nullptr, "t", "c", c.buttons), c.expected);
        // Zero in the last case too: an answer the box does not offer is used up instead of
        // waiting for a later box.
        EXPECT_EQ(dialogs.remaining(), 0u);
    }
}

TEST_F(ScriptedDialogsTest, BadScriptLinesAreNamedAndNothingOfTheTextIsKept) {
    // In order: no button number, an unknown action, an unknown answer, a dialog that is not a
    // number, a word too many, bytes that are not UTF-8, and two answers on one line.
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

TEST_F(ScriptedDialogsTest, APasswordFilledInWhenADialogOpensIsNotLogged) {
    // Dialog 131 opened again in the same run proposes the password typed before.
    struct Prefill : platform::DialogController {
        void onOpen(platform::Dialog& d) override {
            d.setControlText(1003, "anna@example.se");
            d.setControlText(1004, "hemligt");
        }
        // Ends on whatever command comes, so the run needs no script.
        void onCommand(platform::Dialog& d, int id) override { d.end(id); }
    } controller;
    const platform::DialogTemplate* t = ui::dialogTemplate(131);
    ASSERT_NE(t, nullptr);
    dialogs.runModal(*t, controller, nullptr);
    // One more line follows the opening one, hence 1 and not 0.
    const std::string& opened = lastLog(1);
    EXPECT_NE(opened.find("anna@example.se"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("hemligt"), std::string::npos) << opened;
    // The masked control is still listed, with stars in place of its text, while control 1003 is
    // logged in full.
    EXPECT_NE(opened.find("\"1004\":\"***\""), std::string::npos) << opened;
}

TEST(EventLog, WritesOneJsonObjectALineInUtf8) {
    // A file of this run's own: another test run on the machine may be doing the same.
    std::random_device random;
    std::string path;
    // Draws new names until one is unused, so that the log does not start on an existing file.
    do {
        path =
            (std::filesystem::temp_directory_path() /
             ("zavelle-events-" + std::to_string(random()) + std::to_string(random()) + ".jsonl"))
                .string();
    } while (std::filesystem::exists(path));
    platform::eventlog::EventLog log;
    ASSERT_TRUE(log.open(path));
    platform::eventlog::LogEntry e("settings_write");
    // The text is given in the single-byte code page and must come out as UTF-8, so E5 becomes C3
    // A5. The integer is written without quotes.
    e.add("name", "lastLogin").add("value", "\xe5\xe4\xf6\t\x01").add("size", std::int64_t{3});
    log.write(e);
    log.write(platform::eventlog::LogEntry("browser").add("url", "http://x/?a=1&b=\"2\""));
    // Every control character but \n, \r and \t in the \u form; a backslash before a b
    // or an f stays a backslash.
    log.write(platform::eventlog::LogEntry("dialog")
                  .add("controls", {{1003, "a\bb\fc\r\n\x7f"}, {-1, "\\b\\f\x80"}})
                  .add("ok", false));
    // Closing comes before the file is read, so that what was written has reached it.
    log.close();
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    // Built with the length read, so the comparison covers the whole content. Byte 7F passes
    // through unescaped, and 80 becomes the three bytes of the euro sign.
    EXPECT_EQ(std::string(buffer, n),
              "{\"event\":\"settings_write\",\"name\":\"lastLogin\",\"value\":"
              "\"\xc3\xa5\xc3\xa4\xc3\xb6\\t\\u0001\",\"size\":3}\n"
              "{\"event\":\"browser\",\"url\":\"http://x/?a=1&b=\\\"2\\\"\"}\n"
              "{\"event\":\"dialog\",\"controls\":{\"1003\":\"a\\u0008b\\u000cc\\r\\n\x7f\","
              "\"-1\":\"\\\\b\\\\f\xe2\x82\xac\"},\"ok\":false}\n");
    EXPECT_FALSE(log.open("/nonexistent/dir/log.jsonl"));
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace zavelle::testing
