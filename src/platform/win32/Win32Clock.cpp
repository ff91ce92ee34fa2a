/*
 * Forwards time and sleep calls to the system's timers and holds at most one timer period request,
 * which the destructor gives back.
 */
#include "platform/win32/Win32Clock.h"

// windows.h first: the others use its types.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

namespace zavelle::platform::win32 {

Win32Clock::~Win32Clock() {
    if (period_) timeEndPeriod(period_);
}

std::uint32_t Win32Clock::now() { return timeGetTime(); }

void Win32Clock::sleep(std::uint32_t ms) { Sleep(ms); }

std::uint32_t Win32Clock::minTimerPeriod() {
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR || caps.wPeriodMin == 0) return 1;
    return caps.wPeriodMin;
}

void Win32Clock::beginTimerPeriod(std::uint32_t ms) {
    if (ms == 0 || ms == period_) return;
    // The new period is requested before the old one ends, so a refusal leaves the earlier one in
    // force.
    if (timeBeginPeriod(ms) != TIMERR_NOERROR) return;
    if (period_) timeEndPeriod(period_);
    period_ = ms;
}

}  // namespace zavelle::platform::win32
