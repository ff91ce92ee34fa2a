// A long session on the headless program: a bot plays game after game (it serves the
// table that waited longest, refills, and puts on a show when two guests wait at the
// stage) for a million passes, about 11 hours of play. At each checkpoint it prints the
// processor time per pass over the last 10,000 passes (with drawing: the mean, and the
// median of 100-pass slices), the play screen's node counts and the process's resident memory, so
// that a pass late in a session can be compared with one early in it.
//   bench_soak [PASSES]   (default 1000000; checkpoints at 10,000, 100,000, ... and the end)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/Screen.h"
#include "game/BarGame.h"
#include "platform/KeyState.h"
#include "shell/Shell.h"
#include "sim/Bot.h"
#include "sim/Simulator.h"

namespace {

using namespace zavelle;
using namespace zavelle::platform;
using game::BarGame;
using game::BarState;

void act(sim::Simulator& sim, const BarState& game, const sim::TraceRecord& r, unsigned tick) {
    sim.keys().releaseAll();
    if (const int key = sim::botKey(game, r, tick)) sim.keys().press(key);
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const long total = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
    constexpr long kWindow = 10000, kSlice = 100;
    auto sim = std::make_unique<sim::Simulator>(3);
    sim->setCaptureFrames(false);
    sim->startUp();
    BarGame& game = *sim->shell().game();
    sim::TraceRecord r = sim->snapshot();
    engine::Screen* play = nullptr;  // the play screen, once it has been shown
    std::vector<double> slices;
    long shows = 0;
    std::printf("%10s %8s %10s %10s %10s %10s %10s\n", "passes", "shows", "mean us", "median us",
                "persistent", "nodes", "RSS KiB");
    std::clock_t sliceStart = std::clock();
    for (long pass = 1; pass <= total; ++pass) {
        const std::int32_t timerBefore = game.bar().danceTimer;
        act(*sim, game.bar(), r, static_cast<unsigned>(pass));
        sim->step();
        r = sim->snapshot();
        shows += timerBefore == 0 && game.bar().danceTimer > 0;
        if (!play && game.currentScreenId() == BarGame::ScreenId::Play)
            play = game.getCurrentScreen();
        if (pass % kSlice == 0) {
            const std::clock_t now = std::clock();
            slices.push_back(1e6 * static_cast<double>(now - sliceStart) / CLOCKS_PER_SEC / kSlice);
            sliceStart = now;
        }
        bool checkpoint = pass == total;
        for (long c = kWindow; c <= total; c *= 10) checkpoint |= pass == c;
        if (checkpoint && pass >= kWindow) {
            std::vector<double> last(slices.end() - kWindow / kSlice, slices.end());
            double mean = 0;
            for (double s : last) mean += s / static_cast<double>(last.size());
            std::nth_element(last.begin(), last.begin() + last.size() / 2, last.end());
            std::printf("%10ld %8ld %10.2f %10.2f %10d %10d %10ld\n", pass, shows, mean,
                        last[last.size() / 2], play ? play->persistentNodes.size() : 0,
                        play ? play->allNodes.size() : 0, residentKiB());
            std::fflush(stdout);
        }
    }
    return 0;
}
