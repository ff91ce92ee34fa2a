/*
 * Finds completed clicks by comparing each button's level with the previous poll; a hit lasts one
 * poll.
 */
#include "ui/MouseInput.h"

namespace zavelle::ui {

void MouseInput::poll() {
    buttonAHit = (leftWasDown && buttonADown == 0) ? 1 : 0;
    buttonBHit = (rightWasDown && buttonBDown == 0) ? 1 : 0;
    leftWasDown = buttonADown;
    rightWasDown = buttonBDown;
}

void MouseInput::resetState() {
    clearState();
    leftWasDown = rightWasDown = 0;
}

}  // namespace zavelle::ui
