/*
 * Checks a counter that keeps its value as two encoded words, and a countdown that turns elapsed
 * milliseconds into minutes and seconds. The counter tests change the words from outside and read
 * the outcome from a flag shared across the engine, so the order of write, reset and read matters.
 * The countdown tests drive a virtual clock: restart() takes the starting time, the clock is
 * advanced, and update() works out the remaining time in one step.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "EngineFixture.h"
#include "engine/GuardedCounter.h"
#include "game/LevelClock.h"

namespace zavelle::testing {
namespace {

// The flag is reached through free functions, not through a counter, so it outlives the test that
// raised it. Clearing it on both sides keeps one test's damage out of the next.
class GuardedCounterTest : public ::testing::Test {
  protected:
    void SetUp() override { engine::resetTamperFlag(); }
    void TearDown() override { engine::resetTamperFlag(); }
};

TEST_F(GuardedCounterTest, ValuesAndArithmetic) {
    engine::GuardedCounter c;
    EXPECT_EQ(c.get(), 0);
    c.set(3);
    c.add(-1);
    EXPECT_EQ(c.get(), 2);
    c.set(-250);
    EXPECT_EQ(c.get(), -250);
    c.set(INT32_MAX);
    c.add(1);  // wraps like the 32-bit counter it is, without undefined behaviour
    EXPECT_EQ(c.get(), INT32_MIN);
    EXPECT_FALSE(engine::tamperDetected());
}

TEST_F(GuardedCounterTest, StoredFormNeverHoldsThePlainValue) {
    engine::GuardedCounter c;
    for (std::int32_t v : {0, 1, -1, 42, 1000000, INT32_MIN, INT32_MAX}) {
        c.set(v);
        EXPECT_NE(c.storage()[0], v) << v;
        EXPECT_NE(c.storage()[1], v) << v;
    }
    // Neither word is a fixed function of the value alone across counters.
    engine::GuardedCounter other;
    other.set(42);
    c.set(42);
    // One word may match by chance; the test fails when both match for the same value.
    EXPECT_FALSE(c.storage()[0] == other.storage()[0] && c.storage()[1] == other.storage()[1]);
}

TEST_F(GuardedCounterTest, EveryDamagedBitRaisesTheFlag) {
    std::int32_t words[2];
    engine::GuardedCounter c;
    c.set(1234);
    // From here on the counter works on this array, and its value moves along. The array is
    // declared first so that it outlives the counter.
    c.moveStorage(words);
    EXPECT_EQ(c.get(), 1234);
    EXPECT_EQ(c.storage(), words);
    EXPECT_FALSE(engine::tamperDetected());
    for (int word = 0; word < 2; ++word)
        for (int bit = 0; bit < 32; ++bit) {
            c.set(1234);
            // The reset has to follow set(): from the second round on, set() meets the bit flipped
            // in the round before and raises the flag itself.
            engine::resetTamperFlag();
            words[word] ^= static_cast<std::int32_t>(1u << bit);
            c.get();
            EXPECT_TRUE(engine::tamperDetected()) << word << ":" << bit;
        }
}

TEST_F(GuardedCounterTest, DamageIsCaughtOnWriteTooAndTheWriteHappens) {
    std::int32_t words[2];
    engine::GuardedCounter c;
    c.set(10);
    c.moveStorage(words);
    words[0] += 1;  // someone pokes the value
    c.set(20);
    EXPECT_TRUE(engine::tamperDetected());
    engine::resetTamperFlag();
    EXPECT_EQ(c.get(), 20);
    EXPECT_FALSE(engine::tamperDetected());  // the new write is sound again
    words[1] = 0;
    c.add(1);
    EXPECT_TRUE(engine::tamperDetected());
}

class LevelClockTest : public testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (int k = 0; k < 10; ++k) digits.addFrame(testing::solidImage(12, 14, 50).release());
        clockNode.setDigits(&digits);
        clockNode.setLength(20, 0);
        clockNode.tickMs = 40;
        clockNode.restart();
    }
    engine::FrameSet digits;
    game::LevelClock clockNode;
};

TEST_F(LevelClockTest, CountsDownOneTickPerFrame) {
    struct Case {
        std::uint32_t ticks;
        int minutes, seconds;
        bool runOut;
    };
    // A length of 20:00 starts at 19:59, so the display is 1199 - ticks seconds: 59 ticks leave
    // 1140, or 19:00, and 60 leave 1139, or 18:59. After 1199 ticks it shows 0:00 and has not yet
    // run out.
    const Case cases[] = {{0, 19, 59, false},
                          {1, 19, 58, false},
                          {59, 19, 0, false},
                          {60, 18, 59, false},
                          {1199, 0, 0, false}};
    for (const Case& c : cases) {
        clockNode.restart();
        clock.advance(c.ticks * 40);
        clockNode.update();
        EXPECT_EQ(clockNode.minutesValue(), c.minutes) << c.ticks;
        EXPECT_EQ(clockNode.secondsValue(), c.seconds) << c.ticks;
        EXPECT_EQ(clockNode.runOut, c.runOut) << c.ticks;
    }
    clockNode.restart();
    // Tick 1200 takes the rest below zero: minutes become -1 while seconds stay at 0.
    clock.advance(1200 * 40);
    clockNode.update();
    EXPECT_TRUE(clockNode.runOut);
    EXPECT_EQ(clockNode.secondsValue(), 0);
    EXPECT_EQ(clockNode.minutesValue(), -1);
}

TEST_F(LevelClockTest, RunOutFreezesUntilRestart) {
    clock.advance(1300 * 40);
    clockNode.update();
    ASSERT_TRUE(clockNode.runOut);
    const int minutes = clockNode.minutesValue();
    clock.advance(10 * 40 * 60);
    clockNode.update();
    EXPECT_EQ(clockNode.minutesValue(), minutes);
    EXPECT_EQ(clockNode.secondsValue(), 0);
    clockNode.restart();
    EXPECT_FALSE(clockNode.runOut);
    EXPECT_EQ(clockNode.secondsValue(), 59);
}

TEST_F(LevelClockTest, PauseAndSetLength) {
    clockNode.paused = true;
    clock.advance(100 * 40);
    clockNode.update();
    EXPECT_EQ(clockNode.secondsValue(), 59);
    // Negative lengths count as 0, and setting a length also ends the pause.
    clockNode.setLength(-3, -7);
    EXPECT_FALSE(clockNode.paused);
    EXPECT_EQ(clockNode.lengthMinutes, 0);
    EXPECT_EQ(clockNode.minutesValue(), 0);
    EXPECT_EQ(clockNode.secondsValue(), 0);
}

TEST_F(LevelClockTest, SurvivesTheClockWrapAndAZeroTick) {
    // The clock starts 101 ms before its wrap, so 400 ms later it reads 299. The elapsed time must
    // still come out as 400 ms, or 10 ticks: 1199 - 10 = 1189, shown as 19:49.
    clock.set(0xFFFFFFFFu - 100);
    clockNode.restart();
    clock.advance(10 * 40);  // across the wrap
    clockNode.update();
    EXPECT_EQ(clockNode.secondsValue(), 49);
    clockNode.tickMs = 0;  // counts as 1 ms instead of dividing by zero
    // At 1 ms per tick the same 400 ms take 400 seconds off: 1199 - 400 = 799, or 13:19.
    clockNode.update();
    EXPECT_EQ(clockNode.minutesValue(), 13);  // 400 "ticks" elapsed
}

TEST_F(LevelClockTest, RestartBeforeDigitsDoesNothing) {
    game::LevelClock fresh;
    fresh.restart();
    fresh.update();
    EXPECT_FALSE(fresh.ready);
    EXPECT_EQ(fresh.minutesValue(), 0);
    EXPECT_FALSE(fresh.runOut);
}

TEST_F(LevelClockTest, DrawsMinutesAndSecondsFortyFivePixelsApart) {
    surface.resize(120, 20);
    surface.fill(1);
    clockNode.target = &surface;  // built before the fixture installed the surface
    clockNode.setXY(50, 0);
    clockNode.draw();
    // Right aligned, two digits with an advance of 12 + 1: minutes from 24, seconds from 69.
    EXPECT_EQ(surface.at(23, 0), 1);
    // The minutes cover 24 to 35 and 37 to 48; the seconds lie 45 further right, 69 to 80 and 82
    // to 93. Both checks probe the first and last column and the background just outside.
    EXPECT_EQ(surface.at(24, 0), 50);
    EXPECT_EQ(surface.at(48, 0), 50);
    EXPECT_EQ(surface.at(49, 0), 1);
    EXPECT_EQ(surface.at(68, 0), 1);
    EXPECT_EQ(surface.at(69, 0), 50);
    EXPECT_EQ(surface.at(93, 0), 50);
    EXPECT_EQ(surface.at(94, 0), 1);
    clockNode.showMinutes = false;
    surface.fill(1);
    clockNode.draw();
    EXPECT_EQ(surface.at(24, 0), 1);
    EXPECT_EQ(surface.at(69, 0), 50);
}

}  // namespace
}  // namespace zavelle::testing
