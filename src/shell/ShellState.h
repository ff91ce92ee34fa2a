#pragma once
// The shell's state: the switches the game reads every frame, and the requests a pass
// collects for the dialogs that follow its command. One of it lives in the Shell.
#include <cstdint>

#include "game/AudioSwitches.h"

namespace zavelle::engine {
class NumberDisplay;
}

namespace zavelle::shell {

struct ShellState {
    game::AudioSwitches switches;  // the Settings menu: music and effects on or off
    bool infoPending = false;      // show the information dialog after this pass's command
    const char* infoHeading = nullptr;
    const char* infoBody = nullptr;
    bool newBestPending = false;                    // ask whether to register a new best score
    bool registrationRequested = false;             // open the score registration
    std::int32_t storedPlayTime = 0;                // registry value "time", ms
    std::uint32_t playTimeAtBest = 0;               // play time measured when the best was set
    engine::NumberDisplay* scoreDisplay = nullptr;  // the play screen's money display
};

}  // namespace zavelle::shell
