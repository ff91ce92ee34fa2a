/*
 * Runs a stage tick by tick on the fixture's simulated clock and checks the order of events, the
 * frame pacing and the switching of screens. Frames fall due 40 clock units apart, counted from
 * the stage's start. A tick that begins before its due time waits and draws, while a late one runs
 * without drawing, so that the game catches up. Devices, palette sink and stage write to one event
 * log, and a counting node tells whether a tick drew.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/PaletteSink.h"
#include "engine/SceneNode.h"
#include "engine/Screen.h"
#include "engine/Stage.h"
#include "engine/InputDevice.h"

namespace zavelle::testing {
namespace {

// Set while a test runs and null otherwise. The logging classes use it without a check, so they
// must not be called outside that span.
std::vector<std::string>* eventLog = nullptr;

class LoggingDevice : public engine::InputDevice {
  public:
    explicit LoggingDevice(std::string n) : name(std::move(n)) {}
    void poll() override { eventLog->push_back("poll " + name); }
    void resetState() override { eventLog->push_back("reset " + name); }
    std::string name;
};

class LoggingSink : public engine::PaletteSink {
  public:
    void setPalette(engine::Palette* p) override {
        eventLog->push_back("palette");
        last = p;
    }
    engine::Palette* last = nullptr;
};

class DrawCounter : public engine::SceneNode {
  public:
    // The kind must be one the screen files in a layer, since a node of kind 0 would be dropped
    // and never drawn.
    explicit DrawCounter(int* draws) : draws(draws) { bucketKind = 2; }
    void draw() override { ++*draws; }
    int* draws;
};

class TestStage : public engine::Stage {
  public:
    TestStage(engine::InputDevice* k, engine::InputDevice* m, engine::PaletteSink* s)
        : engine::Stage(k, m, s) {}
    void onFrame() override { eventLog->push_back("frame"); }
};

class StageTest : public testing::EngineTest {
  protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the log pointer is only valid
        // while the engine environment exists.
        EngineTest::SetUp();
        eventLog = &log;
    }
    void TearDown() override {
        eventLog = nullptr;
        EngineTest::TearDown();
    }
    // A screen whose one node counts how often it is drawn.
    void prepare(engine::Screen& s) { s.add(new DrawCounter(&draws)); }
    // Runs one tick and tells whether it drew.
    bool tickDrew(engine::Stage& stage) {
        const int before = draws;
        stage.tick();
        return draws != before;
    }

    std::vector<std::string> log;
    int draws = 0;
    LoggingDevice keyboard{"keyboard"};
    LoggingDevice mouse{"mouse"};
    LoggingSink sink;
};

TEST_F(StageTest, WithoutAScreenTicksOnlyPollAndDoNotAdvance) {
    TestStage stage(&keyboard, &mouse, &sink);
    stage.tick();
    stage.tick();
    // The frame number stands still and no frame event is logged, so waiting for a screen does not
    // build up a backlog of due frames.
    EXPECT_EQ(stage.frameIndex, 0u);
    EXPECT_EQ(clock.now(), 1000u);  // frame 0 is due at once: no sleeping
    EXPECT_EQ(log, (std::vector<std::string>{"poll keyboard", "poll mouse", "poll keyboard",
                                             "poll mouse"}));
    EXPECT_EQ(clock.requestedPeriod(), 1u);
}

TEST_F(StageTest, FirstTickSwitchesRunsFrameAndDrawsNothing) {
    TestStage stage(&keyboard, &mouse, &sink);
    engine::Screen screen;
    prepare(screen);
    stage.setNextScreen(&screen);
    EXPECT_FALSE(tickDrew(stage));
    EXPECT_EQ(stage.getCurrentScreen(), &screen);
    EXPECT_EQ(stage.frameIndex, 1u);
    // Devices are polled before the switch and then reset by it, so input read for the old screen
    // does not reach the new one's first frame.
    EXPECT_EQ(log, (std::vector<std::string>{"poll keyboard", "poll mouse", "reset keyboard",
                                             "reset mouse", "frame"}));
    EXPECT_EQ(screen.allNodes.count, 1);  // flushed by the switch
}

TEST_F(StageTest, PacingWaitsForTheDueTimeAndDrawsOnlyEarlyTicks) {
    TestStage stage(&keyboard, &mouse, &sink);
    engine::Screen screen;
    prepare(screen);
    stage.setNextScreen(&screen);
    stage.tick();                  // frame 0 at 1000
    EXPECT_TRUE(tickDrew(stage));  // waits until 1040, began at 1000: on time
    EXPECT_EQ(clock.now(), 1040u);
    EXPECT_EQ(sink.last, &screen.palette);
    // Beginning exactly at the due time already counts as late: frame 2 is due at 1000 + 2 * 40 =
    // 1080 and is not drawn.
    clock.advance(40);  // the next tick begins exactly at its due time (1080)
    EXPECT_FALSE(tickDrew(stage));
    EXPECT_EQ(clock.now(), 1080u);
    EXPECT_TRUE(tickDrew(stage));  // begins at 1080, due 1120
    EXPECT_EQ(clock.now(), 1120u);
}

TEST_F(StageTest, ResyncAfterALongPauseSkipsTheBacklog) {
    for (bool resync : {true, false}) {
        TestStage stage(&keyboard, &mouse, &sink);
        engine::Screen screen;
        prepare(screen);
        stage.setNextScreen(&screen);
        stage.tick();
        stage.tick();
        clock.advance(5000);  // a modal dialog
        if (resync) stage.resyncClock();
        // The clock carries on from the previous pass, so times are measured from here and not
        // compared with fixed values.
        const std::uint32_t start = clock.now();
        int ticksAtOnce = 0;
        while (!tickDrew(stage) && ticksAtOnce < 1000) ++ticksAtOnce;
        if (resync) {
            // Resyncing makes the current frame due now, which counts as late, so it goes undrawn.
            // The following one is due 40 later and is drawn.
            EXPECT_EQ(ticksAtOnce, 1);  // one undrawn tick at once, then a paced, drawn one
            EXPECT_EQ(clock.now() - start, 40u);
        } else {
            // When the pause ends, 5040 has passed since the stage's start. Frames 2 to 126 are
            // due by then, which is 125 ticks; frame 127 is due at 5080 and is drawn.
            EXPECT_EQ(ticksAtOnce, 125);  // the whole pause replayed undrawn
        }
    }
}

TEST_F(StageTest, PacingSurvivesTheClockWrap) {
    // The counter wraps between the second and third tick, at 80 after the start, where it reads
    // 29. Due times must therefore be compared by unsigned difference and not by size.
    clock.set(0xFFFFFFFFu - 50);
    TestStage stage(&keyboard, &mouse, &sink);
    engine::Screen screen;
    prepare(screen);
    stage.setNextScreen(&screen);
    stage.tick();
    int drawn = 0;
    for (int i = 0; i < 4; ++i) drawn += tickDrew(stage);
    EXPECT_EQ(drawn, 4);
    EXPECT_EQ(clock.now(), static_cast<std::uint32_t>(0xFFFFFFFFu - 50 + 160));
    stage.resyncClock();
    // The index follows from the time elapsed, 160 / 40 = 4, even across the wrap.
    EXPECT_EQ(stage.frameIndex, 4u);
}

TEST_F(StageTest, SwitchWaitsForTheHoldToRunOut) {
    TestStage stage(&keyboard, &mouse, &sink);
    engine::Screen first, second;
    stage.setNextScreen(&first);
    stage.tick();
    stage.tick();  // clears first's initial hold
    // The hold is set before the next screen is requested, and the switch has to wait for it. A
    // hold of 2 lasts three updates, and the limit of 10 ends the loop if the switch never comes.
    first.hold(2);
    stage.setNextScreen(&second);
    int ticks = 0;
    while (stage.getCurrentScreen() != &second && ticks < 10) {
        stage.tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 3);  // the update that clears the hold is itself skipped, and switches
}

TEST_F(StageTest, WorksWithoutDevicesOrSink) {
    TestStage stage(nullptr, nullptr, nullptr);
    engine::Screen screen;
    stage.setNextScreen(&screen);
    stage.tick();
    stage.tick();
    EXPECT_EQ(stage.frameIndex, 2u);
}

}  // namespace
}  // namespace zavelle::testing
