#include "engine/Stage.h"

#include "engine/PaletteSink.h"
#include "engine/Screen.h"
#include "platform/Clock.h"
#include "engine/InputDevice.h"
#include "platform/Services.h"

namespace zavelle::engine {

Stage::Stage(InputDevice* keyboardDevice, InputDevice* mouseDevice, PaletteSink* sink)
    : keyboard(keyboardDevice),
      mouse(mouseDevice),
      paletteSink(sink),
      clockBase(platform::timeGetTime()) {}

void Stage::tick() {
    beginTick();
    waitForFrame();
    runFrame();
}

void Stage::beginTick() {
    platform::Clock* clock = platform::services().clock;
    if (clock) {
        timerCaps.periodMin = clock->minTimerPeriod();
        clock->beginTimerPeriod(timerCaps.periodMin);
    }
    tickStart = platform::timeGetTime();
}

// Without a clock time never moves, so there is nothing to wait for.
bool Stage::frameDue() const { return msUntilFrame() == 0; }

std::uint32_t Stage::msUntilFrame() const {
    if (!platform::services().clock) return 0;
    const std::uint32_t due = frameInterval * frameIndex;
    const std::uint32_t elapsed = platform::timeGetTime() - clockBase;
    return due > elapsed ? due - elapsed : 0;
}

// Sleeping the whole remaining time at once (at the finest timer period) wakes the process
// once a frame instead of once a millisecond; the loop still ends as soon as the frame is due.
void Stage::waitForFrame() {
    platform::Clock* clock = platform::services().clock;
    const std::uint32_t due = frameInterval * frameIndex;
    for (std::uint32_t now = tickStart; clock && due > now - clockBase;
         now = platform::timeGetTime())
        platform::sleepMs(due - (now - clockBase));
}

void Stage::runFrame() {
    if (keyboard) keyboard->poll();
    if (mouse) mouse->poll();
    if (!nextScreen) return;

    if (currentScreen) {
        if (rulesOnly)
            currentScreen->advanceHold();
        else
            currentScreen->update();
    }
    if ((!currentScreen || !currentScreen->held) && nextScreen != currentScreen) {
        currentScreen = nextScreen;
        if (!rulesOnly) currentScreen->flushPending();
        if (keyboard) keyboard->resetState();
        if (mouse) mouse->resetState();
    }
    onFrame();
    if (!rulesOnly && tickStart - clockBase < frameInterval * frameIndex && currentScreen) {
        if (paletteSink) paletteSink->setPalette(&currentScreen->palette);
        currentScreen->draw();
    }
    frameIndex += 1;
}

void Stage::resyncClock() { frameIndex = (platform::timeGetTime() - clockBase) / frameInterval; }

}  // namespace zavelle::engine
