// F1 restarts the game only while the main window is in front.
#include <gtest/gtest.h>

#include <string>

#include "platform/KeyState.h"
#include "sim/Simulator.h"

namespace zavelle::testing {
namespace {

using sim::Simulator;

std::string screenAfter(sim::Simulator& sim, int passes) {
    for (int i = 0; i < passes; ++i) sim.step();
    return sim.snapshot().screen;
}

TEST(F1, RestartsOnlyWhileTheWindowIsInFront) {
    sim::Simulator sim(1000);
    sim.startUp();
    ASSERT_EQ(screenAfter(sim, 15), "title");
    sim.keys().press(platform::kKeySpace);
    screenAfter(sim, 2);
    sim.keys().release(platform::kKeySpace);
    ASSERT_EQ(screenAfter(sim, 30), "play");

    // Pressed while another program is in front: never seen, not even later.
    sim.keys().setInFront(false);
    sim.keys().press(platform::kKeyF1);
    sim.keys().release(platform::kKeyF1);
    EXPECT_EQ(screenAfter(sim, 30), "play");
    sim.keys().setInFront(true);
    EXPECT_EQ(screenAfter(sim, 30), "play");

    sim.keys().press(platform::kKeyF1);
    sim.keys().release(platform::kKeyF1);
    EXPECT_EQ(screenAfter(sim, 30), "title");
}

}  // namespace
}  // namespace zavelle::testing
