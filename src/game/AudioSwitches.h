#pragma once
// The music and effects switches of the Settings menu, which the game follows every frame.
namespace zavelle::game {

struct AudioSwitches {
    bool musicEnabled = true;
    bool effectsEnabled = true;
};

}  // namespace zavelle::game
