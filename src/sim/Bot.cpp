#include "sim/Bot.h"

#include <cstddef>
#include <string>

#include "game/Tables.h"
#include "platform/KeyState.h"

namespace zavelle::sim {
namespace {

using namespace platform;

int chooseTarget(const game::BarState& bar) {
    if (bar.drink <= 0) return 3;
    if (bar.danceGuestCount >= 2) return 4;
    int best = -1;
    int bestWait = -1;
    for (int t = 0; t < 3; ++t) {
        const game::Table& table = bar.tables[static_cast<std::size_t>(t)];
        if (!table.anyOccupied() || table.satisfied || table.anyLeaving()) continue;
        for (const game::Seat& seat : table.seats) {
            if (seat.occupied && seat.wait > bestWait) {
                bestWait = seat.wait;
                best = t;
            }
        }
    }
    if (best >= 0) return best;
    if (bar.drink < 1300) return 3;
    if (bar.danceGuestCount > 0) return 4;
    return bar.position;
}

// One step toward the target; arrows need a release between steps.
int stepToward(int from, int to) {
    if (from <= 2) {
        if (to <= 2) return to > from ? kKeyRight : kKeyLeft;
        return from > 0 ? kKeyLeft : kKeyUp;
    }
    if (from == 3) return to == 4 ? kKeyRight : kKeyDown;
    return kKeyLeft;
}

// The table with the guest who has waited longest past the walk-out limit, or -1: that
// guest walks out at the first pass without SPACE held while the player is elsewhere, its
// own table included once the player moves on.
int overdueTable(const game::BarState& bar) {
    int best = -1;
    int bestWait = game::kWalkOutWait;
    for (int t = 0; t < 3; ++t)
        for (const game::Seat& seat : bar.tables[static_cast<std::size_t>(t)].seats)
            if (seat.occupied && seat.leaving == 0 && seat.wait > bestWait) {
                bestWait = seat.wait;
                best = t;
            }
    return best;
}

}  // namespace

int botKey(const game::BarState& bar, const TraceRecord& r, unsigned tick) {
    const bool odd = (tick & 1) != 0;
    if (std::string(r.screen) != "play") return odd ? kKeySpace : 0;
    if (r.held || bar.danceTimer) return 0;
    const int target = chooseTarget(bar);
    if (target == bar.position) {
        if (target == 4) return odd ? kKeySpace : 0;  // a fresh SPACE starts the show
        return kKeySpace;                             // pour, or fill at the bar
    }
    return odd ? stepToward(bar.position, target) : 0;
}

BotKeys carefulBotKeys(const game::BarState& bar, const TraceRecord& r, unsigned tick,
                       bool spaceHeld) {
    const bool odd = (tick & 1) != 0;
    if (std::string(r.screen) != "play") return {odd, 0};
    if (r.held) return {};
    if (bar.danceTimer) return {true, 0};
    const int overdue = overdueTable(bar);
    const int target = overdue >= 0 && bar.drink > 0 ? overdue : chooseTarget(bar);
    if (target == bar.position) {
        if (target == 4) return {!spaceHeld, 0};  // a fresh SPACE starts the show
        return {true, 0};
    }
    if (!odd) return {true, 0};
    const int arrow = stepToward(bar.position, target);
    // SPACE held at a table that it pours into locks LEFT and RIGHT there: let go for the
    // move, unless a guest elsewhere would walk out meanwhile; then pour on.
    if (bar.position <= 2 && (arrow == kKeyLeft || arrow == kKeyRight)) {
        const game::Table& table = bar.tables[static_cast<std::size_t>(bar.position)];
        if (table.anyOccupied() && !table.satisfied && bar.drink > 0)
            return overdue >= 0 ? BotKeys{true, 0} : BotKeys{false, arrow};
    }
    return {true, arrow};
}

}  // namespace zavelle::sim
