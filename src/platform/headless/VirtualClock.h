#pragma once
// A clock that only moves when the program sleeps (or a test advances it).
#include <cstdint>

#include "platform/Clock.h"

namespace zavelle::platform::headless {

class VirtualClock : public Clock {
public:
    explicit VirtualClock(std::uint32_t startMs = 0) : now_(startMs) {}
    std::uint32_t now() override { return now_; }
    void sleep(std::uint32_t ms) override { now_ += ms == 0 ? 1 : ms; }
    std::uint32_t minTimerPeriod() override { return 1; }
    void beginTimerPeriod(std::uint32_t ms) override { requestedPeriod_ = ms; }

    void advance(std::uint32_t ms) { now_ += ms; }
    void set(std::uint32_t ms) { now_ = ms; }
    std::uint32_t requestedPeriod() const { return requestedPeriod_; }

private:
    std::uint32_t now_;
    std::uint32_t requestedPeriod_ = 0;
};

}  // namespace zavelle::platform::headless
