#include "platform/headless/RecordedBrowser.h"

#include "online/WebLinks.h"

namespace zavelle::platform::headless {

bool RecordedBrowser::open(std::string_view url) {
    if (!available_) return false;
    // The full URL is kept for opened(); only the listener gets the redacted form.
    opened_.emplace_back(url);
    if (listener_) listener_(online::redactUrl(url));
    return true;
}

}  // namespace zavelle::platform::headless
