#pragma once
// Drives the real program on the headless backend one main-loop pass at a time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/Sprite.h"
#include "game/BarGame.h"
#include "game/BarGameProbe.h"
#include "platform/KeyState.h"
#include "shell/Shell.h"
#include "sim/Simulator.h"

namespace zavelle::testing {

using sim::Simulator;
using sim::TraceRecord;

class SimTest : public ::testing::Test {
  protected:
    void boot(std::uint32_t seed = 1) {
        sim.reset();  // one simulator at a time: each installs its own backend services
        sim = std::make_unique<sim::Simulator>(seed);
        sim->startUp();
    }

    game::BarGame& game() { return *sim->shell().game(); }
    BarGameProbe probe() { return BarGameProbe(game()); }
    game::BarState& bar() { return probe().bar(); }
    shell::Shell& shell() { return sim->shell(); }

    sim::TraceRecord pass() {
        sim->step();
        return sim->snapshot();
    }
    sim::TraceRecord run(int passes) {
        for (int i = 0; i < passes; ++i) sim->step();
        return sim->snapshot();
    }
    // Passes until `done` holds (at most `limit`); the number run, or -1.
    int runUntil(const std::function<bool(const sim::TraceRecord&)>& done, int limit = 5000) {
        for (int i = 1; i <= limit; ++i)
            if (done(pass())) return i;
        return -1;
    }
    // Key down for one pass's poll, up before the next.
    sim::TraceRecord tap(int vk) {
        sim->keys().press(vk);
        sim::TraceRecord r = pass();
        sim->keys().release(vk);
        return r;
    }
    void press(int vk) { sim->keys().press(vk); }
    void release(int vk) { sim->keys().release(vk); }

    bool playing(const sim::TraceRecord& r) { return std::string(r.screen) == "play" && !r.held; }

    // From a fresh start to the first unheld frame of play.
    void startPlaying(std::uint32_t seed = 1) {
        boot(seed);
        run(2);
        tap(platform::kKeySpace);
        ASSERT_GT(runUntil([&](const sim::TraceRecord& r) { return playing(r); }, 10), 0);
    }

    // Empties the bar's tables (and their sprites) so a test can seat its own guests.
    void clearTables() { probe().clearTables(); }
    // Seats `guests` at table `t` (seats 0..guests-1) without sprites.
    void seat(int t, int guests, int wait = 0) { probe().seat(t, guests, wait); }
    std::unique_ptr<sim::Simulator> sim;
};

}  // namespace zavelle::testing
