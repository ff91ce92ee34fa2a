#pragma once
// The multimedia clock: timeGetTime milliseconds (wrapping at 2^32), the finest timer
// period from timeGetDevCaps, asked for with timeBeginPeriod and given back at the end.
#include <cstdint>

#include "platform/Clock.h"

namespace zavelle::platform::win32 {

class Win32Clock : public Clock {
  public:
    Win32Clock() = default;
    ~Win32Clock() override;
    Win32Clock(const Win32Clock&) = delete;
    Win32Clock& operator=(const Win32Clock&) = delete;

    std::uint32_t now() override;
    void sleep(std::uint32_t ms) override;
    std::uint32_t minTimerPeriod() override;
    void beginTimerPeriod(std::uint32_t ms) override;

  private:
    std::uint32_t period_ = 0;  // the period asked for, 0: none
};

}  // namespace zavelle::platform::win32
