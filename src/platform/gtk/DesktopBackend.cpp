#include "platform/gtk/DesktopBackend.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <thread>
#include <vector>

#include "online/WebLinks.h"
#include "platform/Services.h"
#include "platform/embedded/EmbeddedResources.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/GtkWindowSystem.h"
#include "platform/gtk/SystemClock.h"
#include "platform/posix/BrowserLauncher.h"
#include "platform/posix/CurlLibrary.h"
#include "platform/posix/FileSettings.h"
#include "platform/posix/SystemInfo.h"
#include "platform/sdl/DesktopAudio.h"

namespace zavelle::platform::gtk {

struct DesktopBackend::Parts {
    Services saved;
    SystemClock clock;
    EmbeddedResources resources;
    GtkWindowSystem windows;
    GtkDialogs dialogs;
    FileSettings settings{FileSettings::defaultRoot()};
    posix::PosixBrowserLauncher browser;
    posix::CurlLibrary internet;
    posix::PosixSystemInfo system;
    DesktopAudio audio;  // silent where there is no sound device
    std::vector<guint> signalSources;
};

namespace {

// SIGTERM, SIGINT and SIGHUP end the program as Quit does: the main loop ends, the play
// time is written, the window goes.
gboolean onEndSignal(gpointer windows) {
    static_cast<GtkWindowSystem*>(windows)->requestEnd();
    return G_SOURCE_CONTINUE;
}

}  // namespace

DesktopBackend::DesktopBackend() = default;

DesktopBackend::~DesktopBackend() {
    if (!parts_) return;
    for (guint source : parts_->signalSources) g_source_remove(source);
    services() = parts_->saved;
}

bool DesktopBackend::start(int& argc, char**& argv) {
    if (parts_) return true;
    if (!gtk_init_check(&argc, &argv)) return false;
    parts_ = std::make_unique<Parts>();
    parts_->saved = services();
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
    parts_->dialogs.setMainWindow(&parts_->windows);
    // Links chosen in the game never wait for the browser; one found missing later is
    // reported then.
    parts_->browser.neverWaitOn(std::this_thread::get_id());
    parts_->browser.setLateFailureHandler([] { showBrowserFailure(); });
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        parts_->signalSources.push_back(g_unix_signal_add(signal, onEndSignal, &parts_->windows));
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
