#pragma once
// The desktop's millisecond clock: monotonic time since the system's start (the game seeds
// from it), wrapping at 2^32 ms. While it sleeps on the thread that made it it handles the
// toolkit's pending events every few milliseconds (window, accessibility bus), so the
// program answers quickly even while it waits for a frame. Other threads only sleep.
#include <cstdint>
#include <thread>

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
    static constexpr std::int64_t kDispatchIntervalUs = 10000;
    std::int64_t lastDispatchUs_ = 0;
    bool dispatchEvents_ = false;
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace zavelle::platform::gtk
