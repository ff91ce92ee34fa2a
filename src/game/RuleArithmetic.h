#pragma once
// The two rules that were once worked out in floating point, in integers, with exactly the
// numbers the floating-point forms gave: a proof of a score replays the same on every
// platform and compiler only if no rule depends on how one rounds.
#include <cstdint>

namespace zavelle::game {

// What is left in a satisfied table's glasses after one frame of drinking up: served less
// (day + 10) / 10 x 30 x guests, never below 0, as the double arithmetic
// `int(double(served) - double(day + 10) / 10.0 * (30.0 * guests))` gave it (its roundings
// take one more unit now and then). For day >= 1 and guests 0..3.
std::int32_t drinkLeftAfterSip(std::int32_t served, std::int32_t day, std::int32_t guests);

// The width of the part of a table meter that is erased (the part not yet served), for a
// table with `freeSeats` (1..3) free seats: 55 - served / (55 / freeSeats) cut to a whole
// number; negative when nothing is erased. For served 0 and above, as the float form gave it.
std::int32_t tableMeterGap(std::int32_t served, std::int32_t freeSeats);

}  // namespace zavelle::game
