#pragma once
// The keyboard as a polled input device: arrows, SPACE (button A) and ENTER (button B),
// turned into levels and hits once per frame. Opposite arrows held together resolve in
// favour of the one pressed last.
#include <array>
#include <cstdint>

#include "engine/InputDevice.h"

namespace zavelle::ui {

class KeyboardInput : public engine::InputDevice {
  public:
    KeyboardInput();
    void poll() override;
    void resetState() override;

    // Arrow codes held, most recently pressed first; empty slots are 0 and at the end.
    std::array<std::int32_t, 4> recentArrows{};
    // RIGHT, DOWN, LEFT, UP levels at the previous poll.
    std::array<std::int32_t, 4> arrowWasDown{};

  private:
    int rankOf(int virtualKey) const;
    void pushRecent(int virtualKey);
    void dropRecent(int virtualKey);
};

}  // namespace zavelle::ui
