#include "platform/gtk/SystemClock.h"

#include <glib.h>

namespace zavelle::platform::gtk {

namespace {
gboolean stopWaiting(gpointer) { return G_SOURCE_REMOVE; }
}  // namespace

SystemClock::SystemClock() : startUs_(g_get_monotonic_time()) {}

std::uint32_t SystemClock::now() {
    return static_cast<std::uint32_t>((g_get_monotonic_time() - startUs_) / 1000);
}

void SystemClock::sleep(std::uint32_t ms) {
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(ms) * 1000;
    GMainContext* context = g_main_context_default();
    if (!dispatchEvents_ || !g_main_context_acquire(context)) {
        g_usleep(static_cast<gulong>(ms) * 1000);
        return;
    }
    // Wait in the toolkit's loop: events are handled as they come, and a timer ends it.
    for (gint64 left = deadline - g_get_monotonic_time(); left > 0;
         left = deadline - g_get_monotonic_time()) {
        GSource* timer = g_timeout_source_new(static_cast<guint>((left + 999) / 1000));
        g_source_set_callback(timer, stopWaiting, nullptr, nullptr);
        g_source_attach(timer, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    }
    g_main_context_release(context);
}

}  // namespace zavelle::platform::gtk
