#include "platform/gtk/SystemClock.h"

#include <glib.h>

namespace zavelle::platform::gtk {

SystemClock::SystemClock() = default;

// The monotonic clock counts from the system's start, as the game's seed expects.
std::uint32_t SystemClock::now() {
    return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000);
}

void SystemClock::sleep(std::uint32_t ms) {
    // The frame wait asks for the whole remaining time at once. Sleep it in slices and look
    // at the toolkit's queue between them, so the window (and the accessibility bus) is
    // answered within a few milliseconds while the process wakes only a few times a frame.
    const gint64 endUs = g_get_monotonic_time() + static_cast<gint64>(ms) * 1000;
    const bool dispatch = dispatchEvents_ && std::this_thread::get_id() == owner_;
    for (;;) {
        const gint64 now = g_get_monotonic_time();
        if (dispatch && now - lastDispatchUs_ >= kDispatchIntervalUs) {
            lastDispatchUs_ = now;
            GMainContext* context = g_main_context_default();
            if (g_main_context_acquire(context)) {
                for (int i = 0; i < 100 && g_main_context_iteration(context, FALSE); ++i) {
                }
                g_main_context_release(context);
            }
        }
        const gint64 left = endUs - g_get_monotonic_time();
        if (left <= 0) return;
        g_usleep(static_cast<gulong>(left < kDispatchIntervalUs ? left : kDispatchIntervalUs));
    }
}

}  // namespace zavelle::platform::gtk
