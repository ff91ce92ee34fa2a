#pragma once
// The frame-paced base of the game: 40 ms frames on the platform clock, input polling,
// the shown Screen's update, Screen switching, the game's onFrame, drawing when on time.
#include <cstdint>

namespace zavelle::engine {

class InputDevice;
class PaletteSink;
class Screen;

struct TimerCaps {
    std::uint32_t periodMin = 0;  // finest timer period the clock offers, in ms
};

class Stage {
  public:
    // Any of the three may be null (then not polled / not told).
    Stage(InputDevice* keyboard, InputDevice* mouse, PaletteSink* paletteSink);
    virtual ~Stage() = default;
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    virtual void onFrame() = 0;

    // One frame: beginTick(), waitForFrame(), runFrame().
    void tick();
    // The same in steps, for a loop that must not block: beginTick() when the pass begins
    // (the frame is drawn only if it began before the frame was due), then runFrame() once
    // frameDue().
    void beginTick();
    bool frameDue() const;
    std::uint32_t msUntilFrame() const;  // 0 once due
    void waitForFrame();                 // sleeps until due
    void runFrame();
    void resyncClock();
    void setNextScreen(Screen* screen) { nextScreen = screen; }
    Screen* getCurrentScreen() const { return currentScreen; }

    // Four one-byte flags reserved for the game; the Stage never touches them.
    bool firstFlag = false;
    bool startRequested = false;
    bool onTitle = false;
    bool gameOver = false;

    // No picture at all (a replay on the rules alone): a Screen's update keeps its hold and
    // nothing else, no node is moved, animated or drawn, and the game makes no node that
    // only draws. Nothing a rule reads is in the nodes, so the rules go as with a picture.
    bool rulesOnly = false;

    InputDevice* keyboard;
    InputDevice* mouse;
    PaletteSink* paletteSink;
    std::uint32_t frameIndex = 0;
    const std::uint32_t frameInterval = 40;
    std::uint32_t tickStart = 0;
    std::uint32_t clockBase;
    TimerCaps timerCaps;
    Screen* currentScreen = nullptr;
    Screen* nextScreen = nullptr;
};

}  // namespace zavelle::engine
