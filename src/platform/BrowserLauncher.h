#pragma once
// Seam: hand a URL to the user's web browser.
#include <string_view>

namespace zavelle::platform {

class BrowserLauncher {
  public:
    virtual ~BrowserLauncher() = default;
    // Open `url` with the desktop's handler or a fallback browser; false when nothing could
    // be started. The URL is passed as one argument, never through a shell.
    virtual bool open(std::string_view url) = 0;
};

}  // namespace zavelle::platform
