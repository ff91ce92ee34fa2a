// Links: URLs of every page with typed values escaped, dialog 380, the browser hand-over
// and its failure message, and the Linux launcher's argument passing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>

#include "FakeDialog.h"
#include "LoopbackServer.h"
#include "OnlineFixture.h"
#include "online/OnlineActions.h"
#include "online/SendGameDialog.h"
#include "online/WebLinks.h"
#include "platform/posix/BrowserLauncher.h"
#include "text/TextTable.h"

namespace zavelle::testing {
namespace {

using platform::MessageAnswer;
using testing::FakeDialog;
using testing::LoopbackServer;

// Checks links from the typed value to the program that receives the URL. The first tests compare
// escaped, built and redacted strings and touch no browser. The LinksFixture tests drive the send
// dialog and the link functions against a fake dialog and a recording browser, so each can state
// which URLs went out and which message boxes appeared. The LauncherTest tests run the real
// launcher against small shell scripts in a temporary directory that is the whole PATH; the
// scripts write down their arguments for the test to read back.
const std::string kId = "12345678-9ABC-4EF0-8123-456789ABCDEF";

TEST(QueryEscapingTest, TypedTextCannotAddOrChangeAParameter) {
    EXPECT_EQ(online::encodeQueryValue("anna@example.se"), "anna%40example.se");
    // Left bare, & would start a new parameter and # would cut off the rest of the query, so a
    // typed address could replace the "to" of the page.
    EXPECT_EQ(online::encodeQueryValue("a&to=evil@x.se#f"), "a%26to%3Devil%40x.se%23f");
    // The percent sign is escaped too: a typed "%20" becomes "%2520" and comes back as the three
    // characters typed, not as a space.
    EXPECT_EQ(online::encodeQueryValue("b c+d%20/?"), "b%20c%2Bd%2520%2F%3F");
    // Text is escaped byte by byte; these are single-byte letters, not UTF-8, so each gives one
    // escape.
    EXPECT_EQ(online::encodeQueryValue("\xe5\xe4\xf6"), "%E5%E4%F6");
    EXPECT_EQ(online::encodeQueryValue("Az09-._~"), "Az09-._~");
    EXPECT_EQ(online::encodeQueryValue(""), "");
}

TEST(WebLinksTest, EveryPageOnItsServer) {
    online::OnlineSettings settings;
    settings.webServer = online::ServerAddress{"www.ovuno.com", 80};
    // The two servers differ in host and port so that a page built on the wrong one shows. Port 80
    // is left out of a URL, while 8080 is written.
    settings.redirectServer = online::ServerAddress{"go.ovuno.com", 8080};
    struct Case {
        std::string url;
        const char* expected;
    } cases[] = {
        {online::redirectUrl(settings, "ovuno"),
         "http://go.ovuno.com:8080/redirect.asp?gameid=27&button=ovuno"},
        {online::redirectUrl(settings, "zavelle"),
         "http://go.ovuno.com:8080/redirect.asp?gameid=27&button=zavelle"},
        {online::redirectUrl(settings, "tevelo"),
         "http://go.ovuno.com:8080/redirect.asp?gameid=27&button=tevelo"},
        {online::redirectUrl(settings, "new_user"),
         "http://go.ovuno.com:8080/redirect.asp?gameid=27&button=new_user"},
        {online::versionPageUrl(settings, 3), "http://www.ovuno.com/version.asp?gameid=3"},
        {online::libraryDownloadUrl(settings), "http://www.ovuno.com/dll/"},
        {online::forgottenPasswordUrl(settings, "a b&c=d"),
         "http://www.ovuno.com/getpass.asp?mail=a%20b%26c%3Dd"},
        {online::sendGameUrl(settings, kId, 27, "me@x.se", "you@y.se&from=z"),
         "http://www.ovuno.com/sendgamefromgame.asp?computerid=12345678-9ABC-4EF0-8123-456789ABCDEF"
         "&gameid=27&from=me%40x.se&to=you%40y.se%26from%3Dz"},
        {online::userPageUrl(settings, kId, 27, "me@x.se", "p&w d"),
         "http://www.ovuno.com/user/default.asp?computerid=12345678-9ABC-4EF0-8123-456789ABCDEF"
         "&gameid=27&loginname=me%40x.se&loginpassword=p%26w%20d&showable=1"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.url, c.expected);
}

TEST(WebLinksTest, LogsHideThePassword) {
    EXPECT_EQ(online::redactUrl("http://h/u?loginname=a&loginpassword=secret&showable=1"),
              "http://h/u?loginname=a&loginpassword=***&showable=1");
    EXPECT_EQ(online::redactUrl("http://h/u?loginpassword=s"), "http://h/u?loginpassword=***");
    // The parameter name must match from its start: a longer name that merely ends in
    // "loginpassword" keeps its value.
    EXPECT_EQ(online::redactUrl("http://h/u?xloginpassword=s"), "http://h/u?xloginpassword=s");
    EXPECT_EQ(online::redactUrl("http://h/redirect.asp?gameid=27"),
              "http://h/redirect.asp?gameid=27");
}

class LinksFixture : public testing::OnlineFixture {
  protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        // The tests compare whole English sentences, so the language is fixed here.
        texts.setLanguage(text::englishTable);
        online::onlineSettings().webServer = online::ServerAddress{"www.ovuno.com", 80};
        online::onlineSettings().redirectServer = online::ServerAddress{"redirect.ovuno.com", 80};
        useScoreServer(LoopbackServer::closedPort());  // canonicalising needs no traffic
    }
    text::TextTable texts;
};

TEST_F(LinksFixture, SendGameDialogSendsEachFriendAndKeepsTheSender) {
    int repaints = 0;
    online::SendGameDialog controller(texts, "me@x.se", [&] { ++repaints; });
    FakeDialog dialog(380);
    controller.onOpen(dialog);
    EXPECT_EQ(dialog.title, "Send the game to a friend");
    EXPECT_EQ(dialog.texts[online::SendGameDialog::kSender], "me@x.se");
    EXPECT_EQ(dialog.texts[1], "Send");
    EXPECT_EQ(dialog.texts[2], "Cancel");
    EXPECT_EQ(dialog.texts[online::SendGameDialog::kSenderGroup], "Your e-mail address (sender):");
    EXPECT_EQ(dialog.texts[online::SendGameDialog::kRecipientGroup],
              "Your friend's e-mail address (recipient):");
    EXPECT_EQ(dialog.limits[online::SendGameDialog::kRecipient], 99);

    // One answer for each "more friends?" question: Yes keeps the dialog open for the next
    // address, No closes it after the second send.
    dialog.answers = {MessageAnswer::Yes, MessageAnswer::No};
    dialog.texts[online::SendGameDialog::kRecipient] = "a friend@y.se";
    controller.onCommand(dialog, 1);
    EXPECT_FALSE(dialog.ended);
    EXPECT_EQ(dialog.texts[online::SendGameDialog::kRecipient], "");
    // After a send only the recipient is cleared; the sender stays for the next friend.
    EXPECT_EQ(dialog.texts[online::SendGameDialog::kSender], "me@x.se");
    dialog.texts[online::SendGameDialog::kRecipient] = "";  // not validated: sent as it is
    controller.onCommand(dialog, 1);
    EXPECT_TRUE(dialog.ended);
    ASSERT_EQ(dialog.boxes.size(), 2u);
    // Only the page's own Send sends the game: the box says what happened.
    EXPECT_EQ(dialog.boxes[0],
              "Page opened in the browser: The page to send the game has been opened in your web "
              "browser; the game goes out when you press Send there. Do you want to send the "
              "game to more friends now?");

    // The id is asked for at run time, so the expected URLs hold on any machine.
    const std::string id = online::computerIdText();
    ASSERT_EQ(browser.opened().size(), 2u);
    // The space and @ are escaped just once. A second round over the finished URL must leave the
    // percent signs alone, or %20 would turn into %2520 here.
    EXPECT_EQ(browser.opened()[0], "http://www.ovuno.com/sendgamefromgame.asp?computerid=" + id +
                                       "&gameid=27&from=me%40x.se&to=a%20friend%40y.se");
    EXPECT_EQ(browser.opened()[1], "http://www.ovuno.com/sendgamefromgame.asp?computerid=" + id +
                                       "&gameid=27&from=me%40x.se&to=");
    controller.onMove(dialog);
    // The count also shows that opening the dialog and sending twice asked for no repaint; only
    // the move did.
    EXPECT_EQ(repaints, 1);
}

TEST_F(LinksFixture, AnAddressTheGameCannotSendIsNamedAndNothingIsSent) {
    online::SendGameDialog controller(texts, "me@x.se", nullptr);
    FakeDialog dialog(380);
    controller.onOpen(dialog);
    struct Case {
        int control;
        const char* named;
    } cases[] = {{online::SendGameDialog::kRecipient, "Your friend's e-mail address (recipient)"},
                 {online::SendGameDialog::kSender, "Your e-mail address (sender)"}};
    for (const Case& c : cases) {
        dialog.texts[c.control] = "?@y.se";  // what became of an emoji
        // The text itself cannot give the loss away, since "?" is an ordinary character. The mark
        // on the control is what makes the controller refuse.
        dialog.unsendable = {c.control};
        dialog.boxes.clear();
        controller.onCommand(dialog, 1);
        ASSERT_EQ(dialog.boxes.size(), 1u);
        // The bytes \x93, \x94 and \x96 are the curly quotes and the dash of Windows-1252. The
        // field is named by its group label without the closing colon.
        EXPECT_EQ(dialog.boxes[0], std::string("Characters the game cannot send: The field \x93") +
                                       c.named +
                                       "\x94 holds characters that the game cannot "
                                       "send, such as emoji or letters of other alphabets. Please "
                                       "change them and try again \x96 nothing has been sent.");
        EXPECT_FALSE(dialog.ended);
        EXPECT_TRUE(browser.opened().empty());
        dialog.texts[c.control] = "ok@y.se";  // changed: no longer in the way
        dialog.unsendable.clear();
    }
    dialog.answers = {MessageAnswer::No};
    controller.onCommand(dialog, 1);
    EXPECT_TRUE(dialog.ended);
    // Exactly one page in total: the two refused attempts left nothing behind to be sent later.
    EXPECT_EQ(browser.opened().size(), 1u);
}

TEST_F(LinksFixture, WithoutTheHttpLibraryTheUrlIsOpenedAsBuilt) {
    // No library of this name can be loaded, so the URL cannot be canonicalised and must still
    // reach the browser.
    online::onlineSettings().httpLibrary = "libzavelle-no-such-library.so.9";
    platform::posix::CurlLibrary fresh;
    platform::services().internet = &fresh;
    online::sendGameToFriend(27, "me@x.se", "you@y.se");
    ASSERT_EQ(browser.opened().size(), 1u);
    // rfind with position 0 is a "starts with" test; the computer id that follows varies between
    // machines.
    EXPECT_EQ(browser.opened()[0].rfind("http://www.ovuno.com/sendgamefromgame.asp?computerid=", 0),
              0u);
}

TEST_F(LinksFixture, RedirectLinksAndTheBrowserFailureMessage) {
    for (const char* button : {"ovuno", "zavelle", "tevelo"}) online::openRedirectLink(button);
    EXPECT_EQ(browser.opened(),
              (std::vector<std::string>{
                  "http://redirect.ovuno.com/redirect.asp?gameid=27&button=ovuno",
                  "http://redirect.ovuno.com/redirect.asp?gameid=27&button=zavelle",
                  "http://redirect.ovuno.com/redirect.asp?gameid=27&button=tevelo"}));
    EXPECT_TRUE(dialogs.boxes.empty());
    browser.setAvailable(false);
    online::openRedirectLink("ovuno");
    // No texts have been set yet in this test, so the message has to come from a built-in English
    // fallback.
    EXPECT_EQ(dialogs.boxes, std::vector<std::string>{"error: Unable to open web browser window"});
    // With the program's texts the box speaks the language in force.
    text::TextTable texts;
    online::setLinkTexts(&texts);
    const std::pair<const char*, const char*> languages[] = {
        {text::swedishTable, "fel: Det gick inte att \xf6ppna ett webbl\xe4sarf\xf6nster"},
        {text::englishTable, "error: Unable to open web browser window"}};
    for (const auto& [table, box] : languages) {
        texts.setLanguage(table);
        dialogs.boxes.clear();
        online::openRedirectLink("ovuno");
        EXPECT_EQ(dialogs.boxes, std::vector<std::string>{box});
    }
    // The link code holds a pointer to the local table, so it must be cleared before the table
    // goes out of scope.
    online::setLinkTexts(nullptr);
}

// A stand-in program on PATH that records its arguments, one a line.
class LauncherTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = ::testing::TempDir() + "zavelle_launcher_" + std::to_string(::getpid());
        ::mkdir(dir_.c_str(), 0700);
        // The old values are saved before any is changed. An unset variable is kept as nullopt,
        // apart from an empty one, so that TearDown can unset it again.
        for (const char* name : kVariables) {
            const char* value = getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        // With only this directory on PATH, a browser installed on the machine can neither be
        // started nor make a test pass.
        setenv("PATH", dir_.c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
        // rmdir removes only empty directories, so a file that a new test creates must be added to
        // this list.
        for (const char* name : {"xdg-open", "x-www-browser", "args", "ran", "handler",
                                 "applications/recorder.desktop", "mimeapps.list"})
            std::remove((dir_ + "/" + name).c_str());
        ::rmdir((dir_ + "/applications").c_str());
        ::rmdir(dir_.c_str());
    }
    void program(const std::string& name, int exitCode) {
        std::string path = dir_ + "/" + name;
        std::ofstream script(path);
        // "$0" tells which program ran and "$@" keeps each argument whole on its own line. The >
        // overwrites, so the file shows only the last program started.
        script << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " << dir_ << "/args\nexit " << exitCode
               << "\n";
        // Closing writes out the buffered text before the script is run; Linux can also refuse to
        // execute a file still open for writing.
        script.close();
        ::chmod(path.c_str(), 0700);
    }
    std::string recorded() {
        // If no program has run, the file is missing and the result is an empty string.
        std::ifstream in(dir_ + "/args");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all;
    }
    static constexpr const char* kVariables[] = {"PATH", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                                 "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};
    std::string dir_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(LauncherTest, UrlReachesTheProgramAsOneArgumentNeverThroughAShell) {
    platform::posix::PosixBrowserLauncher launcher(false);
    // A shell would run the touch, split at the semicolon and strip the quotes. The unchanged text
    // in the record and the absent "ran" file show that none was involved.
    const std::string url = "http://h/p?a=1&b=$(touch " + dir_ + "/ran);c='x y'";
    program("xdg-open", 0);
    EXPECT_TRUE(launcher.open(url));
    EXPECT_EQ(recorded(), dir_ + "/xdg-open\n" + url + "\n");
    EXPECT_FALSE(std::ifstream(dir_ + "/ran").good());
}

TEST_F(LauncherTest, FallsBackToTheBrowserAndFailsWhenNothingStarts) {
    platform::posix::PosixBrowserLauncher launcher(false);
    // Starting is not enough: the exit code 3 counts as a failure and sends the launcher on to
    // x-www-browser, whose record replaces this one.
    program("xdg-open", 3);  // xdg-open found no handler
    program("x-www-browser", 0);
    EXPECT_TRUE(launcher.open("http://h/"));
    EXPECT_EQ(recorded(), dir_ + "/x-www-browser\nhttp://h/\n");
    // Now both programs start but report failure, so open() has nothing left to try.
    program("x-www-browser", 1);
    EXPECT_FALSE(launcher.open("http://h/"));
    std::remove((dir_ + "/xdg-open").c_str());
    std::remove((dir_ + "/x-www-browser").c_str());
    EXPECT_FALSE(launcher.open("http://h/"));
    EXPECT_FALSE(launcher.open("--help"));  // never read as an option
}

TEST_F(LauncherTest, TheDesktopsDefaultHandlerComesFirst) {
    // A desktop whose default handler of http URLs is a recording program; xdg-open would
    // record itself instead.
    program("handler", 0);
    program("xdg-open", 0);
    ::mkdir((dir_ + "/applications").c_str(), 0700);
    // The unnamed stream is destroyed at the end of the statement, so the file is complete before
    // the launcher looks for it.
    std::ofstream(dir_ + "/applications/recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << dir_
        << "/handler %u\nMimeType=x-scheme-handler/http;\n";
    std::ofstream(dir_ + "/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=recorder.desktop\n";
    // All four variables point here, so the desktop's lookup finds recorder.desktop and not the
    // handlers of the user or the system.
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    setenv("XDG_DATA_DIRS", dir_.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", dir_.c_str(), 1);

    platform::posix::PosixBrowserLauncher launcher;
    EXPECT_TRUE(launcher.open("http://h/p?q=1"));
    std::string args;
    // The handler may still be running when open() returns, so its record is awaited for up to 100
    // times 50 ms, five seconds.
    for (int i = 0; i < 100 && (args = recorded()).empty(); ++i) ::usleep(50000);
    EXPECT_EQ(args, dir_ + "/handler\nhttp://h/p?q=1\n");
}

}  // namespace
}  // namespace zavelle::testing
