#include "platform/gtk/DesktopBackend.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <thread>
#include <vector>

#include "online/WebLinks.h"
#include "platform/Services.h"
#include "platform/embedded/EmbeddedResources.h"
#include "platform/gamepad/PadKeys.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/GtkWindowSystem.h"
#include "platform/gtk/SystemClock.h"
#include "platform/posix/BrowserLauncher.h"
#include "platform/posix/CurlLibrary.h"
#include "platform/posix/FileSettings.h"
#include "platform/posix/SystemInfo.h"
#include "platform/sdl/DesktopAudio.h"
#include "platform/sdl/SdlGamepads.h"

namespace zavelle::platform::gtk {

namespace {

// SIGTERM, SIGINT and SIGHUP end the program as Quit does: the main loop ends, the play
// time is written, the window goes.
gboolean onEndSignal(gpointer windows) {
    static_cast<GtkWindowSystem*>(windows)->requestEnd();
    return G_SOURCE_CONTINUE;
}

// The signals' watches on the main loop, for as long as the window system they tell lives.
class EndSignals {
  public:
    explicit EndSignals(GtkWindowSystem& windows) {
        for (int signal : {SIGTERM, SIGINT, SIGHUP})
            sources_.push_back(g_unix_signal_add(signal, onEndSignal, &windows));
    }
    ~EndSignals() {
        for (guint source : sources_) g_source_remove(source);
    }
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

  private:
    std::vector<guint> sources_;
};

// The program's one copy on this desktop session: the application id on the session bus.
class UniqueCopy {
  public:
    explicit UniqueCopy(GtkWindowSystem& windows) : windows_(windows) {}
    ~UniqueCopy() {
        if (app_) g_object_unref(app_);
    }
    UniqueCopy(const UniqueCopy&) = delete;
    UniqueCopy& operator=(const UniqueCopy&) = delete;

    // True when another copy runs already: it has been asked to come to the front. Without
    // a session bus every copy runs on its own.
    bool otherCopyRuns() {
        if (!app_) {
#if GLIB_CHECK_VERSION(2, 74, 0)
            app_ = g_application_new("se.ovuno.Zavelle", G_APPLICATION_DEFAULT_FLAGS);
#else
            app_ = g_application_new("se.ovuno.Zavelle", G_APPLICATION_FLAGS_NONE);
#endif
            g_signal_connect(app_, "activate", G_CALLBACK(onActivate), &windows_);
        }
        GError* error = nullptr;
        if (!g_application_register(app_, nullptr, &error)) {
            if (error) g_error_free(error);
            return false;
        }
        if (!g_application_get_is_remote(app_)) return false;
        g_application_activate(app_);
        if (GDBusConnection* bus = g_application_get_dbus_connection(app_))
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        return true;
    }

  private:
    // A second copy started: the window to the front (out of the minimized state too).
    static void onActivate(GApplication*, gpointer windows) {
        if (GtkWindow* window = static_cast<GtkWindowSystem*>(windows)->gtkWindow())
            gtk_window_present(window);
    }

    GtkWindowSystem& windows_;
    GApplication* app_ = nullptr;
};

}  // namespace

struct DesktopBackend::Parts {
    ServicesScope scope;  // what was there before, put back when the parts go
    SystemClock clock;
    platform::embedded::EmbeddedResources resources;
    GtkWindowSystem windows;
    // The keys: the window's keyboard and the pads, which SDL reads at each pass's start.
    gamepad::PadKeys pads;
    sdl::SdlGamepads gamepads{pads};
    gamepad::PadKeyState keys{windows, pads, [this] { gamepads.pump(); }};
    GtkDialogs dialogs;
    platform::posix::FileSettings settings{platform::posix::FileSettings::defaultRoot()};
    posix::PosixBrowserLauncher browser;
    posix::CurlLibrary internet;
    posix::PosixSystemInfo system;
    platform::sdl::DesktopAudio audio;  // silent where there is no sound device
    EndSignals signals{windows};
    UniqueCopy unique{windows};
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
    s.keys = &parts_->keys;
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
    parts_->browser.setLateFailureHandler([] { online::showBrowserFailure(); });
    parts_->audio.install(s);
    return true;
}

gamepad::PadKeys* DesktopBackend::pads() { return parts_ ? &parts_->pads : nullptr; }

bool DesktopBackend::otherCopyBroughtToFront() { return parts_ && parts_->unique.otherCopyRuns(); }

std::uint64_t DesktopBackend::paintCount() const {
    return parts_ ? parts_->windows.paintCount() : 0;
}

void DesktopBackend::sync() {
    if (parts_) gdk_display_sync(gdk_display_get_default());
}

}  // namespace zavelle::platform::gtk
