#include "platform/gtk/SystemClock.h"

#include <glib.h>

namespace zavelle::platform::gtk {

SystemClock::SystemClock() : startUs_(g_get_monotonic_time()) {}

std::uint32_t SystemClock::now() {
    return static_cast<std::uint32_t>((g_get_monotonic_time() - startUs_) / 1000);
}

void SystemClock::sleep(std::uint32_t ms) {
    if (dispatchEvents_) {
        // The frame wait sleeps a millisecond at a time; looking at the toolkit's queue
        // every few milliseconds is enough to answer quickly, and costs little.
        const gint64 now = g_get_monotonic_time();
        if (now - lastDispatchUs_ >= kDispatchIntervalUs) {
            lastDispatchUs_ = now;
            GMainContext* context = g_main_context_default();
            if (g_main_context_acquire(context)) {
                for (int i = 0; i < 100 && g_main_context_iteration(context, FALSE); ++i) {
                }
                g_main_context_release(context);
            }
        }
    }
    g_usleep(static_cast<gulong>(ms) * 1000);
}

}  // namespace zavelle::platform::gtk
