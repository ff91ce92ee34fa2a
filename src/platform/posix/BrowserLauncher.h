#pragma once
// Opens a URL with the desktop's default URL handler (GIO), then xdg-open, then
// x-www-browser. Programs are started with an argument vector, never through a shell.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/BrowserLauncher.h"

namespace zavelle::platform::posix {

class PosixBrowserLauncher : public BrowserLauncher {
  public:
    // `useDesktopHandler` false skips the GIO default handler (for tests).
    explicit PosixBrowserLauncher(bool useDesktopHandler = true);
    ~PosixBrowserLauncher() override;
    bool open(std::string_view url) override;

    // Start `program` with the URL as its one argument (searched on PATH); wait up to
    // `waitMs` for it to finish. True when it exited with 0 or is still running then.
    bool runProgram(const char* program, const std::string& url, int waitMs);

  private:
    bool openWithDesktopHandler(const std::string& url);
    void reapFinished();

    bool useDesktopHandler_;
    std::vector<pid_t> running_;
};

}  // namespace zavelle::platform::posix
