// A minimized game stands still: no pass of the game runs and the day's clock waits, so the
// game after a restore goes on exactly as if the time away had never been.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replay/ProofFormat.h"
#include "replay/Replayer.h"
#include "sim/SimFixture.h"
#include "ui/CommandIds.h"
#include "ui/MainWindow.h"

namespace zavelle::testing {
namespace {

// The trace of `frames` passes of one game (started at pass 10) with `script` added; the
// frame numbers are left out, so two runs compare by what happened.
std::vector<std::string> playedTrace(const std::string& script, int frames) {
    Simulator sim(4567);
    platform::headless::KeyScript keys;
    std::string error;
    EXPECT_TRUE(keys.parse("10 SPACE tap\n" + script, error)) << error;
    sim.setScript(keys);
    std::vector<std::string> trace;
    for (int i = 0; i < frames; ++i) {
        sim.step();
        TraceRecord r = sim.snapshot();
        r.frame = 0;
        trace.push_back(sim::traceJson(r));
    }
    return trace;
}

TEST(MinimizeTest, NoPassRunsWhileMinimizedAndPlayGoesOnWhereItStopped) {
    constexpr int kAway = 500;  // 20 s: more than any guest waits before walking out
    const std::vector<std::string> plain = playedTrace("", 900);
    const std::vector<std::string> away =
        playedTrace("100 minimize\n" + std::to_string(100 + kAway) + " restore\n", 900 + kAway);
    ASSERT_NE(plain[100], plain[899]);  // the game did move on meanwhile
    // Until the minimize both runs are the same; while minimized the picture of the game
    // stands; after the restore the game goes on as the plain run did from pass 100.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(away[i], plain[i]) << i;
    for (int i = 100; i < 100 + kAway; ++i) ASSERT_EQ(away[i], plain[99]) << i;
    for (int i = 100; i < 900; ++i) ASSERT_EQ(away[i + kAway], plain[i]) << i;
}

TEST(MinimizeTest, TheDaysClockStandsStillMeanwhile) {
    Simulator sim(1);
    platform::headless::KeyScript keys;
    std::string error;
    ASSERT_TRUE(keys.parse("10 SPACE tap\n50 minimize\n800 restore\n", error));
    sim.setScript(keys);
    auto remaining = [&] {
        game::LevelClock& clock = BarGameProbe(*sim.shell().game()).levelClock();
        return clock.secondsValue() + 60 * clock.minutesValue();
    };
    for (int i = 0; i < 49; ++i) sim.step();
    const std::int32_t before = remaining();
    for (int i = 49; i < 801; ++i) sim.step();
    const std::int32_t after = remaining();
    // One pass of play lies between the two readings (40 ms, one tick of the day's clock).
    EXPECT_LE(before - after, 1);
    EXPECT_GE(before - after, 0);
    EXPECT_EQ(sim.snapshot().chances, 3);
}

// An open menu pauses the game as minimizing does: held over many passes (a toolkit whose
// menus leave the loop running), or opened and closed within one pump while the clock ran
// on (the system's menu loop holding the pump). Either way the game goes on after as if the
// time had never been, and the proof of the run still replays.
TEST(MinimizeTest, AnOpenMenuPausesTheGameAndThePauseReplays) {
    constexpr int kAway = 500;
    const std::vector<std::string> plain = playedTrace("", 900);
    for (const bool withinOnePump : {false, true}) {
        SCOPED_TRACE(withinOnePump ? "within one pump" : "over many passes");
        Simulator sim(4567);
        platform::headless::KeyScript keys;
        std::string error;
        ASSERT_TRUE(keys.parse("10 SPACE tap\n", error)) << error;
        sim.setScript(keys);
        std::vector<std::string> trace;
        const int passes = withinOnePump ? 901 : 901 + kAway;
        for (int i = 0; i < passes; ++i) {
            // The window exists from the first pass on.
            ui::MainWindow* window = sim.shell().window();
            if (withinOnePump && i == 100) {
                window->onMenuLoop(true);
                sim.clock().advance(40 * kAway);
                window->onMenuLoop(false);
            } else if (!withinOnePump && i == 100) {
                window->onMenuLoop(true);
            } else if (!withinOnePump && i == 100 + kAway) {
                window->onMenuLoop(false);
            }
            sim.step();
            TraceRecord r = sim.snapshot();
            r.frame = 0;
            trace.push_back(sim::traceJson(r));
        }
        for (int i = 0; i < 100; ++i) ASSERT_EQ(trace[i], plain[i]) << i;
        // The pass that finds the menu closed again is still a paused one.
        const int paused = withinOnePump ? 1 : kAway + 1;
        for (int i = 100; i < 100 + paused; ++i) ASSERT_EQ(trace[i], plain[99]) << i;
        for (int i = 100; i + paused < passes; ++i) ASSERT_EQ(trace[i + paused], plain[i]) << i;
        const replay::ReplayVerdict v = replay::replayProof(sim.shell().recorder().proofBytes());
        EXPECT_TRUE(v.verified) << v.reason << " at pass " << v.pass;
    }
}

// A modal dialog stands the game still as minimizing does: How to play read for 50 s in the
// middle of a day costs the day nothing, and the proof, with the pause in it, replays.
TEST(MinimizeTest, ADialogReadForLongCostsTheDayNothing) {
    Simulator sim(1);
    platform::headless::KeyScript keys;
    std::string error;
    ASSERT_TRUE(
        keys.parse("10 SPACE tap\n60 command " + std::to_string(ui::kCmdGameRules) + "\n", error));
    sim.setScript(keys);
    ASSERT_TRUE(sim.dialogs().parse("129 wait 50000\n129 press 1\n", error)) << error;
    auto remaining = [&] {
        game::LevelClock& clock = BarGameProbe(*sim.shell().game()).levelClock();
        return clock.secondsValue() + 60 * clock.minutesValue();
    };
    for (int i = 0; i < 59; ++i) sim.step();
    const std::int32_t before = remaining();
    for (int i = 59; i < 63; ++i) sim.step();
    ASSERT_EQ(sim.dialogs().opened().size(), 1u);
    const std::int32_t after = remaining();
    // Three frames of play lie between the readings (a tick of the day's clock each at most;
    // the 50 s would be 1250).
    EXPECT_LE(before - after, 3);
    EXPECT_GE(before - after, 0);
    EXPECT_STREQ(sim.snapshot().screen, "play");
    EXPECT_EQ(sim.snapshot().chances, 3);

    const std::vector<std::uint8_t> bytes = sim.shell().recorder().proofBytes();
    const replay::ReplayVerdict verdict = replay::replayProof(bytes);
    EXPECT_TRUE(verdict.verified) << verdict.reason << " at pass " << verdict.pass;
    replay::Proof proof;
    ASSERT_TRUE(replay::readProof(bytes, {}, proof, error)) << error;
    ASSERT_EQ(proof.pauses.size(), 1u);
    EXPECT_EQ(proof.pauses[0].passes, 1u);
    EXPECT_GE(proof.pauses[0].skippedMs, 50000u);
    // Play time leaves the pause out: 62 frames and a little.
    EXPECT_LT(verdict.playTimeMs, 5000u);
}

}  // namespace
}  // namespace zavelle::testing
