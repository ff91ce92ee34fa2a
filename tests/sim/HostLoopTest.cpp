// The loop driven by a host that never blocks (Shell::step, once an animation frame) plays the
// same game as the blocking loop (Shell::runPass): the same trace pass for pass, the same
// pictures presented, the same clock at the end, with the dialogs answered frames later.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Image.h"
#include "platform/KeyState.h"
#include "sim/Bot.h"
#include "sim/SimFixture.h"

namespace zavelle::testing {
namespace {

using StepResult = shell::Shell::StepResult;

struct Scenario {
    const char* name;
    std::uint32_t seed;
    const char* keys;
    const char* dialogs;
    std::uint32_t passes;
    bool bot;  // the bot plays on top of the script
};

// A new best with its question and the registration, a language switch, the information and
// the send-the-game dialogs, and a minimized stretch; and a bot's game of several days.
const Scenario kScenarios[] = {
    {"dialogs_and_minimize", 0,
     "5 SPACE tap\n60 SPACE down\n160 SPACE up\n200 command 40025\n300 command 40002\n"
     "400 minimize\n450 restore\n1350 command 40026\n1360 command 40031\n",
     "135 press 6\n131 press 2\n129 press 1\n380 press 2\n", 1500, false},
    {"bot_game", 7, "", "", 6000, true},
};

struct Played {
    std::vector<std::string> trace;
    std::vector<std::size_t> pictures;  // a hash of the back buffer after each pass
    std::vector<int> dialogsOpened;
    std::uint64_t presents = 0;
    std::uint32_t clockAtEnd = 0;
    int hostCallsWhileDialogOpen = 0;
};

std::size_t pictureHash(const Simulator& sim) {
    const engine::Image& image = *sim.picture();
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(image.pixels),
                         static_cast<std::size_t>(image.stride) * image.height));
}

void load(Simulator& sim, const Scenario& s) {
    platform::headless::KeyScript keys;
    std::string error;
    ASSERT_TRUE(keys.parse(s.keys, error)) << error;
    sim.setScript(keys);
    ASSERT_TRUE(sim.dialogs().parse(s.dialogs, error)) << error;
    sim.setCaptureFrames(false);
}

// The bot's key for the coming pass, one key held at a time.
void botPlays(Simulator& sim, unsigned& tick, int& held) {
    const int key = sim::botKey(sim.shell().game()->bar(), sim.snapshot(), ++tick);
    if (key == held) return;
    if (held) sim.keys().release(held);
    if (key) sim.keys().press(key);
    held = key;
}

Played blocking(const Scenario& s) {
    Simulator sim(s.seed);
    load(sim, s);
    Played p;
    EXPECT_TRUE(sim.startUp());
    unsigned tick = 0;
    int held = 0;
    for (std::uint32_t i = 0; i < s.passes; ++i) {
        if (s.bot) botPlays(sim, tick, held);
        EXPECT_TRUE(sim.step());
        p.trace.push_back(sim::traceJson(sim.snapshot()));
        p.pictures.push_back(pictureHash(sim));
    }
    p.dialogsOpened = sim.dialogs().opened();
    p.presents = sim.window().presentCalls;
    p.clockAtEnd = sim.clock().now();
    return p;
}

// Host calls come at an uneven cadence (1 to 17 ms apart, never past the moment the shell
// waits for, as a host's timer would be set); a dialog is answered three calls after it
// opened, and meanwhile the host's time stands (as the scripted dialogs' time does).
Played hostDriven(const Scenario& s) {
    Simulator sim(s.seed);
    load(sim, s);
    sim.dialogs().setAnswerLater(true);
    Played p;
    unsigned tick = 0, call = 0;
    int held = 0, callsWithDialog = 0;
    while (sim.frame() < s.passes) {
        if (sim.shell().dialogOpen()) {
            EXPECT_TRUE(sim.dialogs().dialogWaiting());
            EXPECT_EQ(sim.shell().msUntilDue(), 0u);
            if (++callsWithDialog > 3) {
                EXPECT_TRUE(sim.dialogs().answerOpenDialog());
                callsWithDialog = 0;
            } else {
                const std::uint32_t before = sim.frame();
                EXPECT_EQ(sim.hostStep(), StepResult::Waiting);
                EXPECT_EQ(sim.frame(), before);  // no pass goes on while the dialog is open
                ++p.hostCallsWhileDialogOpen;
            }
            continue;
        }
        const std::uint32_t wait = sim.shell().msUntilDue();
        sim.clock().advance(std::min<std::uint32_t>(wait, 1 + (call++ * 7) % 17));
        const StepResult r = sim.hostStep([&] {
            if (s.bot) botPlays(sim, tick, held);
        });
        EXPECT_NE(r, StepResult::Closed);
        if (r == StepResult::Ran) {
            p.trace.push_back(sim::traceJson(sim.snapshot()));
            p.pictures.push_back(pictureHash(sim));
        }
    }
    p.dialogsOpened = sim.dialogs().opened();
    p.presents = sim.window().presentCalls;
    p.clockAtEnd = sim.clock().now();
    EXPECT_FALSE(sim.dialogs().dialogWaiting());
    return p;
}

TEST(HostLoopTest, AHostDrivenLoopPlaysTheSameGameAsTheBlockingOne) {
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        const Played a = blocking(s);
        const Played b = hostDriven(s);
        ASSERT_EQ(a.trace.size(), b.trace.size());
        for (std::size_t i = 0; i < a.trace.size(); ++i) {
            ASSERT_EQ(a.trace[i], b.trace[i]) << i;
            ASSERT_EQ(a.pictures[i], b.pictures[i]) << i;
        }
        EXPECT_EQ(a.dialogsOpened, b.dialogsOpened);
        EXPECT_EQ(a.presents, b.presents);
        EXPECT_EQ(a.clockAtEnd, b.clockAtEnd);
        if (*s.dialogs) {
            // Every dialog of the script was opened, and each waited for the host.
            EXPECT_EQ(a.dialogsOpened, (std::vector<int>{129, 135, 131, 380}));
            EXPECT_EQ(b.hostCallsWhileDialogOpen, 3 * static_cast<int>(b.dialogsOpened.size()));
        }
    }
}

// An ENTER held at start-up delays the start for both loops alike; the host's calls return
// at once meanwhile.
TEST(HostLoopTest, StartUpWaitsForEnterWithoutBlocking) {
    Simulator sim(100);
    sim.keys().press(platform::kKeyReturn);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sim.hostStep(), StepResult::Waiting);
        EXPECT_FALSE(sim.shell().started());
    }
    sim.keys().release(platform::kKeyReturn);
    EXPECT_EQ(sim.hostStep(), StepResult::Waiting);  // starts, and returns
    EXPECT_TRUE(sim.shell().started());
    std::uint32_t guard = 0;
    while (sim.hostStep() != StepResult::Ran && ++guard < 1000) sim.clock().advance(1);
    EXPECT_EQ(sim.frame(), 1u);
}

// Quit from the menu: the next host call says the window is gone.
TEST(HostLoopTest, QuitEndsTheHostLoop) {
    Simulator sim(5);
    platform::headless::KeyScript keys;
    std::string error;
    ASSERT_TRUE(keys.parse("3 command 40024\n", error)) << error;
    sim.setScript(keys);
    StepResult r = StepResult::Waiting;
    for (int guard = 0; guard < 10000 && r != StepResult::Closed; ++guard) {
        sim.clock().advance(std::min<std::uint32_t>(sim.shell().msUntilDue(), 5));
        r = sim.hostStep();
    }
    EXPECT_EQ(r, StepResult::Closed);
    EXPECT_EQ(sim.frame(), 4u);
}

}  // namespace
}  // namespace zavelle::testing
