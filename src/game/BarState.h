#pragma once
// The state of the bar during a game: the chosen character, where the player stands, the
// drink in the glass, the money in tenths, the dance show and the three tables.
#include <array>
#include <cstdint>

#include "game/Tables.h"

namespace zavelle::game {

// The player's places.
inline constexpr std::int32_t kAtBar = 3;
inline constexpr std::int32_t kAtDanceStage = 4;

struct BarState {
    std::int32_t character = 1;    // 0 Grumbo, 1 Lunetta
    std::int32_t position = 0;     // 0..2 tables, kAtBar, kAtDanceStage
    std::int32_t drink = 0;        // a full glass is kFullGlass; 0 or less is empty
    std::int32_t scoreTenths = 0;  // the money, shown in whole units
    std::int32_t danceTimer = 0;   // frames left of the running show; 0 for none
    std::int32_t danceGuestCount = 0;
    std::array<Table, 3> tables{};
    bool resultPictureChosen = false;  // a prize strip was chosen since the last startDay
};

}  // namespace zavelle::game
