#pragma once
// Base of the polled input devices (keyboard and mouse): levels and hits as plain fields,
// sampled once per frame by poll().
#include <cstdint>

namespace zavelle::engine {

class InputDevice {
public:
    InputDevice() { clearState(); }
    virtual ~InputDevice() = default;
    virtual void poll() = 0;
    virtual void resetState() { clearState(); }

    // Forget hits, directions and position; the two button levels stay.
    void clearState() {
        buttonAHit = buttonBHit = 0;
        yHeld = xHeld = yHit = xHit = 0;
        pointerX = pointerY = 0;
    }

    std::int32_t buttonADown = 0;
    std::int32_t buttonAHit = 0;
    std::int32_t buttonBDown = 0;
    std::int32_t buttonBHit = 0;
    std::int32_t yHeld = 0;
    std::int32_t xHeld = 0;
    std::int32_t yHit = 0;
    std::int32_t xHit = 0;
    std::int16_t pointerX = 0;
    std::int16_t pointerY = 0;
};

}  // namespace zavelle::engine
