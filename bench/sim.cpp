// Simulated main-loop passes per second with drawing: the headless program playing, each
// pass a drawn frame, virtual time instead of real waiting. Real time is 25 passes a second.
#include <benchmark/benchmark.h>

#include <memory>

#include "game/BarGame.h"
#include "platform/KeyState.h"
#include "shell/Shell.h"
#include "sim/Simulator.h"

namespace {

using zavelle::sim::Simulator;

// A small pattern of play: walk the tables, pour, fetch drink, so every rule runs.
void playPattern(Simulator& sim, std::uint64_t pass) {
    using namespace zavelle::platform;
    auto& keys = sim.keys();
    switch (pass % 64) {
        case 0:
            keys.press(kKeySpace);
            break;
        case 20:
            keys.release(kKeySpace);
            keys.press(kKeyRight);
            break;
        case 21:
            keys.release(kKeyRight);
            keys.press(kKeySpace);
            break;
        case 40:
            keys.release(kKeySpace);
            keys.press(kKeyLeft);
            break;
        case 41:
            keys.release(kKeyLeft);
            keys.press(kKeyUp);
            break;
        case 42:
            keys.release(kKeyUp);
            keys.press(kKeySpace);
            break;
        case 43:
            keys.release(kKeySpace);
            keys.press(kKeyDown);
            break;
        case 44:
            keys.release(kKeyDown);
            break;
        default:
            break;
    }
    // Back to play whenever the game is over or between days.
    if (pass % 16 == 8) keys.press(kKeyReturn);
    if (pass % 16 == 9) keys.release(kKeyReturn);
}

void BM_SimulatedPasses(benchmark::State& state) {
    auto sim = std::make_unique<Simulator>(1);
    sim->setCaptureFrames(false);  // the back buffer is drawn; no RGB copy for screenshots
    sim->startUp();
    std::uint64_t pass = 0;
    std::uint64_t drawn = 0;
    for (auto _ : state) {
        playPattern(*sim, pass++);
        sim->step();
        // Drawn when the tick began before its frame's due time.
        const zavelle::game::BarGame& game = *sim->shell().game();
        drawn += game.frameIndex > 0 &&
                 game.tickStart - game.clockBase < game.frameInterval * (game.frameIndex - 1);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(pass));
    state.counters["passes_per_s"] =
        benchmark::Counter(static_cast<double>(pass), benchmark::Counter::kIsRate);
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(pass) / 25.0, benchmark::Counter::kIsRate);
    state.counters["drawn_share"] =
        pass ? static_cast<double>(drawn) / static_cast<double>(pass) : 0;
}
BENCHMARK(BM_SimulatedPasses)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
