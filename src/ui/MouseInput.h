#pragma once
// The mouse as a polled input device. The window logic writes the button levels and the
// pointer position as mouse events arrive; poll turns a completed click (release) into a hit.
#include <cstdint>

#include "engine/InputDevice.h"

namespace zavelle::ui {

class MouseInput : public engine::InputDevice {
  public:
    MouseInput() { resetState(); }
    void poll() override;
    void resetState() override;

    std::int32_t leftWasDown = 0;
    std::int32_t rightWasDown = 0;
};

}  // namespace zavelle::ui
