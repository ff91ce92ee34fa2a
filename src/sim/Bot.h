#pragma once
// A simple bot that plays the game on the simulator, for the recorded games of the tests and
// benchmarks. It refills when the glass is empty, puts on a show when two guests wait at the
// stage, and otherwise serves the table that has waited longest.
#include "game/BarState.h"
#include "sim/Simulator.h"

namespace zavelle::sim {

// The one key the bot holds for the coming pass (0: none); `tick` counts the bot's passes.
// It holds one key at a time and lets go of everything during a show, so guests can walk
// out meanwhile.
int botKey(const game::BarState& bar, const TraceRecord& r, unsigned tick);

// The keys the careful bot holds for the coming pass: SPACE or not, and an arrow (0: none).
struct BotKeys {
    bool space = false;
    int arrow = 0;
};

// The careful bot also holds SPACE while it walks and through its shows (a guest does not
// walk out while SPACE is held), letting go only where a fresh press or a move needs it, and
// so plays on for many days. `spaceHeld`: SPACE is held now.
BotKeys carefulBotKeys(const game::BarState& bar, const TraceRecord& r, unsigned tick,
                       bool spaceHeld);

}  // namespace zavelle::sim
