#include "platform/gtk/SystemClock.h"

#include <glib.h>

namespace zavelle::platform::gtk {

SystemClock::SystemClock() : startUs_(g_get_monotonic_time()) {}

std::uint32_t SystemClock::now() {
    return static_cast<std::uint32_t>((g_get_monotonic_time() - startUs_) / 1000);
}

void SystemClock::sleep(std::uint32_t ms) { g_usleep(static_cast<gulong>(ms) * 1000); }

}  // namespace zavelle::platform::gtk
