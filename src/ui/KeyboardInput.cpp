/*
 * Polls six keys and turns them into held levels and one-poll hits. A hit is a key that is down
 * now and was up at the previous poll, so each poll ends by storing the levels that the next one
 * compares with. Held arrows are also kept in a list ordered by recency, which decides between
 * opposite directions.
 */
#include "ui/KeyboardInput.h"

#include "platform/KeyState.h"
#include "platform/Services.h"

namespace zavelle::ui {

namespace {
using platform::kKeyDown;
using platform::kKeyLeft;
using platform::kKeyReturn;
using platform::kKeyRight;
using platform::kKeySpace;
using platform::kKeyUp;

// The keys a poll reads, in order: the arrows (each with the hit it gives), SPACE, ENTER.
constexpr int kPolledKeys[6] = {kKeyRight, kKeyDown, kKeyLeft, kKeyUp, kKeySpace, kKeyReturn};
}  // namespace

KeyboardInput::KeyboardInput() { resetState(); }

void KeyboardInput::resetState() {
    clearState();
    recentArrows.fill(0);
    arrowWasDown.fill(0);
}

int KeyboardInput::rankOf(int virtualKey) const {
    for (int i = 0; i < 4; ++i)
        if (recentArrows[i] == virtualKey) return i;
    // 4 ranks behind every listed arrow, so an arrow that is not held loses each comparison in
    // poll().
    return 4;
}

void KeyboardInput::pushRecent(int virtualKey) {
    for (int i = 3; i > 0; --i) recentArrows[i] = recentArrows[i - 1];
    recentArrows[0] = virtualKey;
}

void KeyboardInput::dropRecent(int virtualKey) {
    int at = rankOf(virtualKey);
    if (at == 4) return;
    for (int i = at; i < 3; ++i) recentArrows[i] = recentArrows[i + 1];
    recentArrows[3] = 0;
}

void KeyboardInput::poll() {
    platform::KeyState* keys = platform::services().keys;
    if (!keys) return;
    // In the background no key is read; the last hits are cleared so that no reader sees
    // one hit twice.
    if (!keys->mainWindowInFront()) {
        // Held levels and the previous-poll state stay as they were, so an arrow still down on
        // return gives no second hit.
        buttonAHit = buttonBHit = 0;
        xHit = yHit = 0;
        return;
    }

    bool down[6];
    keys->queryEach(kPolledKeys, down, 6);
    const bool space = down[4];
    const bool enter = down[5];

    xHit = 0;
    yHit = 0;
    // When opposite arrows go down in the same poll, the later one in kPolledKeys wins both the
    // hit and the top rank: LEFT over RIGHT, UP over DOWN.
    for (int i = 0; i < 4; ++i) {
        const int vk = kPolledKeys[i];
        if (down[i]) {
            if (!arrowWasDown[i]) {
                pushRecent(vk);
                switch (vk) {
                    case kKeyRight:
                        xHit = 1;
                        break;
                    case kKeyDown:
                        yHit = 1;
                        break;
                    case kKeyLeft:
                        xHit = -1;
                        break;
                    case kKeyUp:
                        yHit = -1;
                        break;
                    default:
                        break;
                }
            }
        } else if (arrowWasDown[i]) {
            // Only an arrow down at the last poll is among the recent ones.
            dropRecent(vk);
        }
    }

    // Compares with the levels of the last poll, so it must run before they are overwritten below.
    buttonAHit = (space && buttonADown == 0) ? 1 : 0;
    buttonBHit = (enter && buttonBDown == 0) ? 1 : 0;

    const bool right = down[0], downKey = down[1], left = down[2], up = down[3];
    xHeld = 0;
    if (right) xHeld = 1;
    // With RIGHT held and LEFT pressed after it, the ranks are 0 for LEFT and 1 for RIGHT, giving
    // -1; letting go of LEFT brings back 1.
    if (left && rankOf(kKeyLeft) < rankOf(kKeyRight)) xHeld = -1;
    yHeld = 0;
    if (downKey) yHeld = 1;
    if (up && rankOf(kKeyUp) < rankOf(kKeyDown)) yHeld = -1;

    buttonADown = space ? 1 : 0;
    buttonBDown = enter ? 1 : 0;
    for (int i = 0; i < 4; ++i) arrowWasDown[i] = down[i] ? 1 : 0;
}

}  // namespace zavelle::ui
