// The browser launcher on the program's main thread: it returns as soon as a program is
// started and hears the program's verdict later through the main loop, trying the next
// program when one found no browser and telling the program when none did.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "platform/posix/BrowserLauncher.h"

namespace zavelle {
namespace {

class LauncherMainThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = ::testing::TempDir() + "zavelle_main_launcher_" + std::to_string(::getpid());
        ::mkdir(dir_.c_str(), 0700);
        const char* path = getenv("PATH");
        savedPath_ = path ? std::optional<std::string>(path) : std::nullopt;
        setenv("PATH", dir_.c_str(), 1);
        launcher.neverWaitOn(std::this_thread::get_id());
        launcher.setLateFailureHandler([this] { ++lateFailures; });
    }
    void TearDown() override {
        if (savedPath_) setenv("PATH", savedPath_->c_str(), 1);
        for (const char* name : {"xdg-open", "x-www-browser", "ran", "release"})
            std::remove((dir_ + "/" + name).c_str());
        ::rmdir(dir_.c_str());
    }
    // A stand-in that notes its name in "ran", waits until the test lets it go (when
    // `waits`), then exits with `exitCode`.
    void program(const std::string& name, int exitCode, bool waits) {
        std::string path = dir_ + "/" + name;
        std::ofstream script(path);
        script << "#!/bin/sh\necho " << name << " >> " << dir_ << "/ran\n";
        if (waits) script << "while [ ! -e " << dir_ << "/release ]; do sleep 0.02; done\n";
        script << "exit " << exitCode << "\n";
        script.close();
        ::chmod(path.c_str(), 0700);
    }
    void release() { std::ofstream(dir_ + "/release") << "go\n"; }
    std::string ran() {
        std::ifstream in(dir_ + "/ran");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Runs the main loop until `done` holds or a few seconds have passed.
    template <typename Done>
    bool loopUntil(Done done) {
        for (int i = 0; i < 500 && !done(); ++i) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            g_usleep(10000);
        }
        return done();
    }

    platform::posix::PosixBrowserLauncher launcher{false};
    int lateFailures = 0;
    std::string dir_;
    std::optional<std::string> savedPath_;
};

TEST_F(LauncherMainThreadTest, ReturnsOnceStartedAndFallsBackWhenTheHandlerFindsNoBrowser) {
    program("xdg-open", 3, true);  // still deciding when open() returns
    program("x-www-browser", 0, false);
    EXPECT_TRUE(launcher.open("http://h/"));
    release();
    ASSERT_TRUE(loopUntil([&] { return launcher.watchedPrograms() == 0; }));
    EXPECT_EQ(ran(), "xdg-open\nx-www-browser\n");
    EXPECT_EQ(lateFailures, 0);
}

TEST_F(LauncherMainThreadTest, WhenEveryProgramFailsTheProgramIsToldLate) {
    program("xdg-open", 3, true);
    program("x-www-browser", 1, false);
    EXPECT_TRUE(launcher.open("http://h/"));
    EXPECT_EQ(lateFailures, 0);
    release();
    EXPECT_TRUE(loopUntil([&] { return launcher.watchedPrograms() == 0; }));
    EXPECT_EQ(lateFailures, 1);
    EXPECT_EQ(ran(), "xdg-open\nx-www-browser\n");
}

TEST_F(LauncherMainThreadTest, AHandlerThatOpensThePageIsTheLastTried) {
    program("xdg-open", 0, true);
    program("x-www-browser", 0, false);
    EXPECT_TRUE(launcher.open("http://h/"));
    release();
    EXPECT_TRUE(loopUntil([&] { return launcher.watchedPrograms() == 0; }));
    EXPECT_EQ(ran(), "xdg-open\n");
    EXPECT_EQ(lateFailures, 0);
}

TEST_F(LauncherMainThreadTest, NothingToStartFailsAtOnce) {
    EXPECT_FALSE(launcher.open("http://h/"));
    EXPECT_EQ(lateFailures, 0);
}

}  // namespace
}  // namespace zavelle
