#pragma once
// Seam: the millisecond clock (unsigned 32-bit, wraps) and the sleep the frame pacing uses.
#include <cstdint>

namespace zavelle::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint32_t now() = 0;              // milliseconds, wraps after 2^32
    virtual void sleep(std::uint32_t ms) = 0;     // about `ms` milliseconds
    virtual std::uint32_t minTimerPeriod() = 0;   // finest timer period in ms
    virtual void beginTimerPeriod(std::uint32_t ms) = 0;
};

}  // namespace zavelle::platform
