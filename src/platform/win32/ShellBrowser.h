#pragma once
// Hands a URL to the system's handler for its scheme with ShellExecute "open". Only http
// and https URLs are handed on (anything else could name a program to run). Whether a
// handler exists is asked at once; the handler itself is started on a thread of its own, so
// a slow start never holds up the game.
#include <functional>
#include <string>
#include <string_view>

#include "platform/BrowserLauncher.h"

namespace zavelle::platform::win32 {

// True for "http://..." and "https://..." (scheme in any case) with no control characters.
bool isWebUrl(std::string_view url);

class ShellBrowser : public BrowserLauncher {
  public:
    bool open(std::string_view url) override;

    // Called with each URL handed on (the event log; the listener hides what must not be
    // written down).
    void setListener(std::function<void(const std::string&)> listener) {
        listener_ = std::move(listener);
    }
    // False: nothing is started, the URL is only passed to the listener (the end-to-end
    // tests, where there is no browser to start).
    void setLaunching(bool on) { launching_ = on; }

  private:
    std::function<void(const std::string&)> listener_;
    bool launching_ = true;
};

}  // namespace zavelle::platform::win32
