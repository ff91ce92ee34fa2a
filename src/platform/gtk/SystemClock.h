#pragma once
// The desktop's millisecond clock: monotonic time since start, wrapping at 2^32 ms.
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

private:
    std::int64_t startUs_;
};

}  // namespace zavelle::platform::gtk
