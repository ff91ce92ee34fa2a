#pragma once
// Key state driven by a script or a test: press, release, tap.
#include <array>

#include "platform/KeyState.h"

namespace zavelle::platform::headless {

class ScriptedKeys : public KeyState {
public:
    bool query(int virtualKey) override;
    bool mainWindowInFront() override { return inFront_; }

    void press(int virtualKey);    // goes down and stays down
    void release(int virtualKey);  // goes up; a press not yet queried still counts once
    void releaseAll();
    bool isDown(int virtualKey) const;
    void setInFront(bool inFront) { inFront_ = inFront; }

private:
    std::array<bool, 256> down_{};
    std::array<bool, 256> pressedSinceQuery_{};
    bool inFront_ = true;
};

}  // namespace zavelle::platform::headless
