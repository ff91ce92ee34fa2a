// Two programs side by side in one process: each simulator's shell runs on its own backend
// services, online state (the registration record holding the best score's words), tamper
// flag and surface, so that playing them pass by pass in turn gives each the trace it has
// alone.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/GuardedCounter.h"
#include "shell/Shell.h"
#include "sim/Bot.h"
#include "sim/Simulator.h"

namespace zavelle::testing {
namespace {

constexpr int kPasses = 8000;

// One bot game: the simulator, the bot's tick, and the trace so far.
struct Player {
    explicit Player(std::uint32_t seed) : sim(std::make_unique<sim::Simulator>(seed)) {
        sim->setCaptureFrames(false);
    }
    void start() {
        ASSERT_TRUE(sim->startUp());
        record = sim->snapshot();
    }
    void pass() {
        sim->keys().releaseAll();
        if (const int key = sim::botKey(sim->shell().game()->bar(), record, ++tick))
            sim->keys().press(key);
        ASSERT_TRUE(sim->step());
        record = sim->snapshot();
        trace.push_back(sim::traceJson(record));
    }
    std::unique_ptr<sim::Simulator> sim;
    sim::TraceRecord record;
    unsigned tick = 0;
    std::vector<std::string> trace;
};

std::vector<std::string> alone(std::uint32_t seed) {
    Player player(seed);
    player.start();
    for (int i = 0; i < kPasses; ++i) player.pass();
    return player.trace;
}

TEST(SideBySide, TwoShellsInTurnPlayAsEachPlaysAlone) {
    const std::array<std::uint32_t, 2> seeds{7, 1234};
    const std::vector<std::string> first = alone(seeds[0]);
    const std::vector<std::string> second = alone(seeds[1]);
    ASSERT_NE(first, second);

    Player a(seeds[0]);
    Player b(seeds[1]);  // made while the first one's services are in force
    a.start();
    b.start();
    for (int i = 0; i < kPasses; ++i) {
        a.pass();
        b.pass();
    }
    for (int i = 0; i < kPasses; ++i) {
        ASSERT_EQ(a.trace[i], first[i]) << "first program, pass " << i;
        ASSERT_EQ(b.trace[i], second[i]) << "second program, pass " << i;
    }
    // Each one's best score reached a day's end on its own counter (the registration
    // record holds its words); the process's own tamper flag was never touched.
    EXPECT_GT(a.record.bestScore + b.record.bestScore, 0);
    a.sim.reset();
    b.sim.reset();
    EXPECT_FALSE(engine::tamperDetected());
}

}  // namespace
}  // namespace zavelle::testing
