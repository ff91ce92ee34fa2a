#pragma once
// The desktop's millisecond clock: monotonic time since start, wrapping at 2^32 ms. Its
// sleep keeps the toolkit's events flowing (window, accessibility bus), so the program
// answers at once even while it waits for the next frame.
#include <cstdint>

#include "platform/Clock.h"

namespace zavelle::platform::gtk {

class SystemClock : public Clock {
public:
    SystemClock();
    std::uint32_t now() override;
    void sleep(std::uint32_t ms) override;
    std::uint32_t minTimerPeriod() override { return 1; }
    void beginTimerPeriod(std::uint32_t) override {}

    // Off: sleep only sleeps.
    void setDispatchEvents(bool on) { dispatchEvents_ = on; }

private:
    std::int64_t startUs_;
    bool dispatchEvents_ = false;
};

}  // namespace zavelle::platform::gtk
