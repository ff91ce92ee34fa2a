#include <gtest/gtest.h>

#include "platform/headless/ScriptedKeys.h"
#include "platform/headless/VirtualClock.h"

namespace zavelle::testing {
namespace {

using namespace platform;

TEST(VirtualClock, SleepAdvancesAndWrapsAround) {
    platform::headless::VirtualClock clock(0xFFFFFFFEu);
    clock.sleep(1);
    EXPECT_EQ(clock.now(), 0xFFFFFFFFu);
    clock.sleep(3);
    EXPECT_EQ(clock.now(), 2u);
    // The difference across the wrap is still the elapsed time in unsigned arithmetic.
    EXPECT_EQ(clock.now() - 0xFFFFFFFEu, 4u);
}

TEST(ScriptedKeys, PressedSinceLastQueryCountsOnce) {
    platform::headless::ScriptedKeys keys;
    keys.press(kKeySpace);
    keys.release(kKeySpace);  // a tap between two queries
    EXPECT_TRUE(keys.query(kKeySpace));
    EXPECT_FALSE(keys.query(kKeySpace));

    keys.press(kKeyLeft);  // held: reads down on every query
    EXPECT_TRUE(keys.query(kKeyLeft));
    EXPECT_TRUE(keys.query(kKeyLeft));
    keys.release(kKeyLeft);
    EXPECT_FALSE(keys.query(kKeyLeft));
    EXPECT_FALSE(keys.query(-1));
    EXPECT_FALSE(keys.query(300));
}

}  // namespace
}  // namespace zavelle::testing
