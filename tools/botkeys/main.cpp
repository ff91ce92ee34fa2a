// zavelle-botkeys: plays a game with the simulator's bot (sim/Bot.h) on the headless program
// and writes the keys it pressed as a key script, so that `zavelle-sim --seed N --keys FILE`
// replays the same game. With --careful the careful bot plays, which goes on for many days.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "game/BarGame.h"
#include "platform/KeyState.h"
#include "shell/Shell.h"
#include "sim/Bot.h"
#include "sim/Simulator.h"

using namespace zavelle;
using namespace zavelle::platform;

namespace {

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
    sim::BotKeys held;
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
        sim::BotKeys want;
        if (careful) {
            want = sim::carefulBotKeys(game.bar(), sim.snapshot(), ++tick, held.space);
        } else {
            const int key = sim::botKey(game.bar(), sim.snapshot(), ++tick);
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
