/*
 * Keeps one Services record, built on first use; without a clock, time reads 0 and sleeping
 * returns at once.
 */
#include "platform/Services.h"

#include "platform/Clock.h"

namespace zavelle::platform {

Services& services() {
    static Services instance;
    return instance;
}

std::uint32_t timeGetTime() { return services().clock ? services().clock->now() : 0; }

void sleepMs(std::uint32_t ms) {
    if (services().clock) services().clock->sleep(ms);
}

}  // namespace zavelle::platform
