#pragma once
// Opens a URL with the desktop's default URL handler (GIO), then xdg-open, then
// x-www-browser. Programs are started with an argument vector, never through a shell.
//
// A started program has its verdict within a short time: one that exits with a failure by
// then did not open the page (the next one is tried), one that exits well or still runs did.
// On the thread named by neverWaitOn (the program's main thread) open() never waits for
// that: it returns once a program is started, the verdict arrives later through the main
// loop (GLib's child watch, which also reaps the program), and when every way has failed by
// then the late-failure handler is told. On any other thread open() waits for the verdict.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/BrowserLauncher.h"

namespace zavelle::platform::posix {

class PosixBrowserLauncher : public BrowserLauncher {
  public:
    // How long a started program has to fail before it counts as the browser.
    static constexpr int kVerdictMs = 2000;

    // `useDesktopHandler` false skips the GIO default handler (for tests).
    explicit PosixBrowserLauncher(bool useDesktopHandler = true);
    ~PosixBrowserLauncher() override;
    bool open(std::string_view url) override;

    // open() on this thread returns without waiting for a verdict.
    void neverWaitOn(std::thread::id thread) { mainThread_ = thread; }
    // Called (on the main loop's thread) when an open that returned true found no browser
    // after all.
    void setLateFailureHandler(std::function<void()> handler) { lateFailure_ = std::move(handler); }

    // Programs started on the main thread that have not ended yet.
    std::size_t watchedPrograms();

    // Start `program` with the URL as its one argument (searched on PATH); wait up to
    // `waitMs` for it to finish. True when it exited with 0 or is still running then.
    bool runProgram(const char* program, const std::string& url, int waitMs);

  private:
    struct Attempt;
    bool openWithDesktopHandler(const std::string& url);
    bool startFrom(std::size_t candidate, const std::string& url);  // without waiting
    static void childExited(int pid, int status, void* attempt);
    static void forgetAttempt(void* attempt);
    void reapFinished();

    bool useDesktopHandler_;
    std::thread::id mainThread_;
    std::function<void()> lateFailure_;
    std::mutex mutex_;                // guards running_ and attempts_
    std::vector<pid_t> running_;      // waited for, still running then: reaped later
    std::vector<Attempt*> attempts_;  // programs the main loop watches
};

}  // namespace zavelle::platform::posix
