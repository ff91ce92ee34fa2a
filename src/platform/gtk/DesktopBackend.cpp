/*
 * Builds the desktop services as one block and points the global service table at them. start()
 * opens the display first, because the window and dialog code needs a toolkit that is up; only
 * then does it create the parts and fill in the table. The table holds plain pointers into the
 * block, so the block must live as long as anyone uses the services.
 */
#include "platform/gtk/DesktopBackend.h"

#include <gtk/gtk.h>

#include "platform/embedded/EmbeddedResources.h"
#include "platform/Services.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/GtkWindowSystem.h"
#include "platform/gtk/SystemClock.h"
#include "platform/posix/BrowserLauncher.h"
#include "platform/posix/CurlLibrary.h"
#include "platform/sdl/DesktopAudio.h"
#include "platform/posix/FileSettings.h"
#include "platform/posix/SystemInfo.h"

namespace zavelle::platform::gtk {

struct DesktopBackend::Parts {
    // First member, so it is built before start() changes the table and destroyed after the other
    // parts.
    ServicesScope scope;  // what was there before, put back when the parts go
    SystemClock clock;
    platform::embedded::EmbeddedResources resources;
    GtkWindowSystem windows;
    GtkDialogs dialogs;
    platform::posix::FileSettings settings{platform::posix::FileSettings::defaultRoot()};
    posix::PosixBrowserLauncher browser;
    posix::CurlLibrary internet;
    posix::PosixSystemInfo system;
    platform::sdl::DesktopAudio audio;  // silent where there is no sound device
};

DesktopBackend::DesktopBackend() = default;

// Defined here because unique_ptr needs the complete Parts to delete it.
DesktopBackend::~DesktopBackend() = default;

bool DesktopBackend::start(int& argc, char**& argv) {
    if (parts_) return true;
    if (!gtk_init_check(&argc, &argv)) return false;
    parts_ = std::make_unique<Parts>();
    Services& s = services();
    parts_->clock.setDispatchEvents(true);
    s.clock = &parts_->clock;
    s.keys = &parts_->windows;
    s.resources = &parts_->resources;
    s.windows = &parts_->windows;
    s.dialogs = &parts_->dialogs;
    s.settings = &parts_->settings;
    s.browser = &parts_->browser;
    s.internet = &parts_->internet;
    s.system = &parts_->system;
    parts_->audio.install(s);
    return true;
}

std::uint64_t DesktopBackend::paintCount() const {
    return parts_ ? parts_->windows.paintCount() : 0;
}

void DesktopBackend::sync() {
    if (parts_) gdk_display_sync(gdk_display_get_default());
}

}  // namespace zavelle::platform::gtk
