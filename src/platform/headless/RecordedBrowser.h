#pragma once
// A browser that only records the URLs it is asked to open (tests and the simulator).
#include <functional>
#include <string>
#include <vector>

#include "platform/BrowserLauncher.h"

namespace zavelle::platform::headless {

class RecordedBrowser : public BrowserLauncher {
  public:
    bool open(std::string_view url) override;

    const std::vector<std::string>& opened() const { return opened_; }
    void clear() { opened_.clear(); }
    // false makes every later open fail (no browser on the machine).
    void setAvailable(bool available) { available_ = available; }
    // Called with each URL, its "loginpassword" value hidden (for the event log).
    void setListener(std::function<void(const std::string&)> listener) {
        listener_ = std::move(listener);
    }

  private:
    std::vector<std::string> opened_;
    bool available_ = true;
    std::function<void(const std::string&)> listener_;
};

}  // namespace zavelle::platform::headless
