#pragma once
// The length of a day: real time in ticks since the last restart, shown as remaining
// minutes and seconds, with a run-out flag. Kept by the game, never placed on a Screen.
#include <cstdint>
#include <memory>

#include "engine/GuardedCounter.h"
#include "engine/NumberDisplay.h"
#include "engine/SceneNode.h"

namespace zavelle::engine {
class FrameSet;
}  // namespace zavelle::engine

namespace zavelle::game {

class LevelClock : public engine::SceneNode {
  public:
    LevelClock() = default;
    ~LevelClock() override = default;

    void setDigits(engine::FrameSet* digits);
    void setLength(std::int32_t minutes, std::int32_t seconds);
    // The day starts, or is looked at, at `now` on the platform clock; the forms without it
    // read the clock themselves. The game passes the time of its frame, so that one frame's
    // rules see one time.
    void restart();
    void restart(std::uint32_t now);
    void update();
    void update(std::uint32_t now);
    std::int32_t minutesValue() const { return minutesDisplay ? minutesDisplay->get() : 0; }
    std::int32_t secondsValue() const { return secondsDisplay ? secondsDisplay->get() : 0; }
    void draw() override;

    std::int32_t lengthMinutes = 10;
    std::int32_t tickMs = 200;
    bool runOut = false;
    bool showMinutes = true;
    bool showSeconds = true;
    bool paused = false;
    bool ready = false;
    engine::GuardedCounter startTime;
    engine::GuardedCounter lastTime;
    std::unique_ptr<engine::NumberDisplay> minutesDisplay;
    std::unique_ptr<engine::NumberDisplay> secondsDisplay;
};

}  // namespace zavelle::game
