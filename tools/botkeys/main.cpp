// zavelle-botkeys: plays a game with a simple bot on the headless program and writes the
// keys it pressed as a key script, so that `zavelle-sim --seed N --keys FILE` replays the
// same game. The bot refills when the glass is empty, puts on a show when two guests wait
// at the stage, and otherwise serves the table that has waited longest. With --careful it
// also holds SPACE while it walks and through its shows (a guest does not walk out while
// SPACE is held), letting go only where a fresh press or a move needs it, and so plays on
// for many days.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "game/BarGame.h"
#include "platform/KeyState.h"
#include "shell/Shell.h"
#include "sim/Simulator.h"

using namespace zavelle;
using namespace zavelle::platform;

namespace {

int chooseTarget(const game::BarGame& game) {
    if (game.bar().drink <= 0) return 3;
    if (game.bar().danceGuestCount >= 2) return 4;
    int best = -1;
    int bestWait = -1;
    for (int t = 0; t < 3; ++t) {
        const game::Table& table = game.bar().tables[static_cast<std::size_t>(t)];
        if (!table.anyOccupied() || table.satisfied || table.anyLeaving()) continue;
        for (const game::Seat& seat : table.seats) {
            if (seat.occupied && seat.wait > bestWait) {
                bestWait = seat.wait;
                best = t;
            }
        }
    }
    if (best >= 0) return best;
    if (game.bar().drink < 1300) return 3;
    if (game.bar().danceGuestCount > 0) return 4;
    return game.bar().position;
}

int stepToward(int from, int to) {
    if (from <= 2) {
        if (to <= 2) return to > from ? kKeyRight : kKeyLeft;
        return from > 0 ? kKeyLeft : kKeyUp;
    }
    if (from == 3) return to == 4 ? kKeyRight : kKeyDown;
    return kKeyLeft;
}

// The keys the bot holds for the coming pass; 0 for none.
int botKey(const game::BarGame& game, const sim::TraceRecord& r, unsigned tick) {
    const bool odd = (tick & 1) != 0;
    if (std::string(r.screen) != "play") return odd ? kKeySpace : 0;
    if (r.held || game.bar().danceTimer) return 0;
    const int target = chooseTarget(game);
    if (target == game.bar().position) {
        if (target == 4) return odd ? kKeySpace : 0;  // a fresh SPACE starts the show
        return kKeySpace;                             // pour, or fill at the bar
    }
    return odd ? stepToward(game.bar().position, target) : 0;
}

// The keys held for the coming pass: SPACE or not, and an arrow (0: none).
struct Held {
    bool space = false;
    int arrow = 0;
};

// The table with the guest who has waited longest past the walk-out limit, or -1: that
// guest walks out at the first pass without SPACE held while the player is elsewhere, its
// own table included once the player moves on.
int overdueTable(const game::BarGame& game) {
    int best = -1;
    int bestWait = game::kWalkOutWait;
    for (int t = 0; t < 3; ++t)
        for (const game::Seat& seat : game.bar().tables[static_cast<std::size_t>(t)].seats)
            if (seat.occupied && seat.leaving == 0 && seat.wait > bestWait) {
                bestWait = seat.wait;
                best = t;
            }
    return best;
}

Held carefulKeys(const game::BarGame& game, const sim::TraceRecord& r, unsigned tick,
                 bool spaceHeld) {
    const bool odd = (tick & 1) != 0;
    if (std::string(r.screen) != "play") return {odd, 0};
    if (r.held) return {};
    const auto& bar = game.bar();
    if (bar.danceTimer) return {true, 0};
    const int overdue = overdueTable(game);
    const int target = overdue >= 0 && bar.drink > 0 ? overdue : chooseTarget(game);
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
            return overdue >= 0 ? Held{true, 0} : Held{false, arrow};
    }
    return {true, arrow};
}

const char* keyName(int key) {
    switch (key) {
        case kKeySpace:
            return "SPACE";
        case kKeyLeft:
            return "LEFT";
        case kKeyRight:
            return "RIGHT";
        case kKeyUp:
            return "UP";
        case kKeyDown:
            return "DOWN";
        default:
            return "?";
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool careful = argc == 4 && std::string(argv[1]) == "--careful";
    if (argc != 3 && !careful) {
        std::cerr << "usage: zavelle-botkeys [--careful] SEED PASSES  (the key script on "
                     "standard output)\n";
        return 2;
    }
    const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[argc - 2], nullptr, 10));
    const auto passes = static_cast<std::uint32_t>(std::strtoul(argv[argc - 1], nullptr, 10));
    sim::Simulator sim(seed);
    sim.setCaptureFrames(false);
    sim.startUp();
    std::printf("# %sbot game, seed %u, %u passes (made by zavelle-botkeys)\n",
                careful ? "careful " : "", seed, passes);
    Held held;
    unsigned tick = 0;
    auto release = [&](int key, std::uint32_t pass) {
        std::printf("%u %s up\n", pass, keyName(key));
        sim.keys().release(key);
    };
    auto press = [&](int key, std::uint32_t pass) {
        std::printf("%u %s down\n", pass, keyName(key));
        sim.keys().press(key);
    };
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
        const game::BarGame& game = *sim.shell().game();
        Held want;
        if (careful) {
            want = carefulKeys(game, sim.snapshot(), ++tick, held.space);
        } else {
            const int key = botKey(game, sim.snapshot(), ++tick);
            want.space = key == kKeySpace;
            want.arrow = key == kKeySpace ? 0 : key;
        }
        // Keys let go first, then the ones pressed.
        const int from = held.space ? kKeySpace : held.arrow;
        const int to = want.space ? kKeySpace : want.arrow;
        if (!careful) {  // one key at a time
            if (from != to && from) release(from, pass);
            if (from != to && to) press(to, pass);
        } else {
            if (held.space && !want.space) release(kKeySpace, pass);
            if (held.arrow != want.arrow && held.arrow) release(held.arrow, pass);
            if (!held.space && want.space) press(kKeySpace, pass);
            if (held.arrow != want.arrow && want.arrow) press(want.arrow, pass);
        }
        held = want;
        if (!sim.step()) break;
    }
    return 0;
}
