#pragma once
// The shell's process-wide state: switches the game reads every frame, and the requests a
// pass collects for the dialogs that follow its command.
#include <cstdint>

namespace zavelle {

class NumberDisplay;

struct ShellState {
    bool musicEnabled = true;    // commands 40032 / 40033
    bool effectsEnabled = true;  // commands 40034 / 40035
    bool english = false;        // the English table is in force (commands 40025 / 40026)
    bool infoPending = false;    // show the information dialog after this pass's command
    const char* infoHeading = nullptr;
    const char* infoBody = nullptr;
    bool newBestPending = false;            // ask whether to register a new best score
    bool registrationRequested = false;     // open the score registration
    std::int32_t storedPlayTime = 0;        // registry value "time", ms
    std::uint32_t playTimeAtBest = 0;       // play time measured when the best score was set
    NumberDisplay* scoreDisplay = nullptr;  // the play screen's money display
};

// The one shell state of the process.
ShellState& shellState();

}  // namespace zavelle
