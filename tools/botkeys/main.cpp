// zavelle-botkeys: plays a game with a simple bot on the headless program and writes the
// keys it pressed as a key script, so that `zavelle-sim --seed N --keys FILE` replays the
// same game. The bot refills when the glass is empty, puts on a show when two guests wait
// at the stage, and otherwise serves the table that has waited longest.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "game/BarGame.h"
#include "platform/KeyState.h"
#include "sim/Simulator.h"
#include "shell/Shell.h"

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

const char* keyName(int key) {
    switch (key) {
        case kKeySpace: return "SPACE";
        case kKeyLeft: return "LEFT";
        case kKeyRight: return "RIGHT";
        case kKeyUp: return "UP";
        case kKeyDown: return "DOWN";
        default: return "?";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: zavelle-botkeys SEED PASSES  (the key script on standard output)\n";
        return 2;
    }
    const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const auto passes = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    sim::Simulator sim(seed);
    sim.setCaptureFrames(false);
    sim.startUp();
    std::printf("# bot game, seed %u, %u passes (made by zavelle-botkeys)\n", seed, passes);
    int held = 0;
    unsigned tick = 0;
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
        const int key = botKey(*sim.shell().game(), sim.snapshot(), ++tick);
        if (key != held) {
            if (held) std::printf("%u %s up\n", pass, keyName(held));
            if (key) std::printf("%u %s down\n", pass, keyName(key));
            if (held) sim.keys().release(held);
            if (key) sim.keys().press(key);
            held = key;
        }
        if (!sim.step()) break;
    }
    return 0;
}
