#pragma once
// The Linux desktop's gamepads: SDL2's game-controller API, its controller database for the
// mapping (the built-in one, and SDL_GAMECONTROLLERCONFIG and SDL_GAMECONTROLLERCONFIG_FILE
// as SDL reads them), pads plugged in and out while the game runs. pump() hands what the
// pads did since the last call to the shared mapping. No controller subsystem: no pads.
#include <map>

#include "platform/gamepad/PadKeys.h"

namespace zavelle::platform::sdl {

class SdlGamepads {
  public:
    explicit SdlGamepads(gamepad::PadKeys& pads);
    ~SdlGamepads();
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;

    bool available() const { return subsystem_; }
    // Reads SDL's queued events: pads come and go, buttons and the left stick.
    void pump();
    int openCount() const { return static_cast<int>(open_.size()); }

  private:
    void open(int deviceIndex);
    void close(int instance);

    gamepad::PadKeys& pads_;
    bool subsystem_ = false;
    std::map<int, void*> open_;  // instance id -> SDL_GameController
};

}  // namespace zavelle::platform::sdl
