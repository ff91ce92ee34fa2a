/*
 * Turns the platform's millisecond clock into a countdown of a day, shown as minutes and seconds.
 * setDigits must come first, since restart, update and draw do nothing until both displays exist.
 * After that, restart notes the start time and each update works the display out afresh from that
 * time, so skipped frames cause no drift. Once runOut is set, updates change nothing until the
 * next restart.
 */
#include "game/LevelClock.h"

#include <algorithm>

#include "engine/FrameSet.h"
#include "platform/Services.h"

namespace zavelle::game {

namespace {
std::unique_ptr<engine::NumberDisplay> makeClockDisplay(engine::FrameSet* digits) {
    auto display = std::make_unique<engine::NumberDisplay>(digits);
    display->align = engine::NumberDisplay::Right;
    display->minDigits = 2;
    display->spacing = 1;
    return display;
}
}  // namespace

void LevelClock::setDigits(engine::FrameSet* digits) {
    minutesDisplay = makeClockDisplay(digits);
    secondsDisplay = makeClockDisplay(digits);
    ready = true;
}

void LevelClock::setLength(std::int32_t minutes, std::int32_t seconds) {
    paused = false;
    lengthMinutes = std::max(minutes, 0);
    if (minutesDisplay) minutesDisplay->set(lengthMinutes);
    if (secondsDisplay) secondsDisplay->set(std::max(seconds, 0));
}

void LevelClock::restart() { restart(platform::timeGetTime()); }

// runOut has to be cleared before the closing update, which would otherwise return at once. A
// paused clock stays paused and shows the full length with 0 seconds.
void LevelClock::restart(std::uint32_t now) {
    if (!ready) return;
    startTime.set(static_cast<std::int32_t>(now));
    minutesDisplay->set(lengthMinutes);
    secondsDisplay->set(0);
    runOut = false;
    update(now);
}

void LevelClock::update() { update(platform::timeGetTime()); }

void LevelClock::update(std::uint32_t now) {
    if (!ready || paused || runOut) return;
    lastTime.set(static_cast<std::int32_t>(now));
    // A tick length below 1 ms would divide by zero; it counts as 1 ms.
    const std::int32_t tick = std::max(tickMs, 1);
    // Unsigned subtraction keeps the difference right when the 32-bit millisecond clock wraps past
    // zero.
    const auto since = static_cast<std::int32_t>(now - static_cast<std::uint32_t>(startTime.get()));
    const std::int32_t elapsed = since / tick;
    // With 10 minutes and 200 ms ticks, 13000 ms give 65 ticks: 59 - 5 = 54 seconds and 10 - 1 - 1
    // = 8 minutes.
    secondsDisplay->set(59 - elapsed % 60);
    minutesDisplay->set(
        static_cast<std::int32_t>(static_cast<std::int64_t>(lengthMinutes) - elapsed / 60 - 1));
    if (static_cast<std::int64_t>(elapsed) >= 60 * static_cast<std::int64_t>(lengthMinutes)) {
        runOut = true;
        secondsDisplay->set(0);
    }
}

void LevelClock::draw() {
    if (!ready) return;
    if (showMinutes) {
        minutesDisplay->setPosition(x, y, depth);
        minutesDisplay->target = target;
        minutesDisplay->draw();
    }
    if (showSeconds) {
        secondsDisplay->setPosition(x + 45, y, depth);
        secondsDisplay->target = target;
        secondsDisplay->draw();
    }
}

}  // namespace zavelle::game
