// Whole-program playthroughs on the headless backend: the title's choice and start,
// moving, filling and serving, tips, the dance show, warnings, losing, a day running out,
// new game from the menu and F1, the prize strip, and the money display's floor.
#include "SimFixture.h"
#include "ui/CommandIds.h"

namespace zavelle::testing {
namespace {

using namespace platform;

class TitleTest : public SimTest {};

TEST_F(TitleTest, ChoiceMovesTheArrowAndStartsOneFrameAfterTheKey) {
    for (int startKey : {kKeySpace, kKeyReturn}) {
        boot(7);
        sim::TraceRecord r = pass();
        EXPECT_STREQ(r.screen, "title");
        EXPECT_EQ(r.character, 1);
        auto* arrow = static_cast<engine::Sprite*>(probe().titleScreen().firstInLayer(1, 0));
        ASSERT_NE(arrow, nullptr);
        EXPECT_EQ(arrow->pixelX, 100);
        EXPECT_EQ(arrow->pixelY, 230);
        run(2);
        EXPECT_EQ(tap(kKeyRight).character, 0);
        EXPECT_EQ(arrow->pixelX, 345);
        EXPECT_EQ(tap(kKeyLeft).character, 1);
        EXPECT_EQ(arrow->pixelX, 100);
        EXPECT_EQ(tap(kKeyRight).character, 0);

        r = tap(
            startKey);  // the shell turns the key into the start command and sets startRequested
        EXPECT_STREQ(r.screen, "title");
        EXPECT_TRUE(r.gameOver);
        EXPECT_TRUE(game().startRequested);
        r = pass();  // the next title frame starts the day
        EXPECT_STREQ(r.screen, "title");
        EXPECT_FALSE(r.gameOver);
        EXPECT_EQ(r.drink, 1300);
        r = pass();
        EXPECT_STREQ(r.screen, "play");
        EXPECT_EQ(r.character, 0);
        EXPECT_EQ(r.day, 1);
        EXPECT_EQ(r.chances, 3);
    }
}

TEST_F(TitleTest, MenuStartWorksOnTheTitleOnly) {
    boot(3);
    run(3);
    sim->postCommand(ui::kCmdStart);
    pass();
    EXPECT_TRUE(game().startRequested);
    ASSERT_GT(runUntil([&](const sim::TraceRecord& r) { return playing(r); }, 5), 0);
    sim->postCommand(ui::kCmdStart);
    pass();
    EXPECT_FALSE(game().startRequested);
    EXPECT_STREQ(sim->snapshot().screen, "play");
}

TEST_F(TitleTest, StartKeyHeldIntoPlayDoesNotCountAgain) {
    boot(3);
    run(3);
    press(kKeySpace);
    ASSERT_GT(runUntil([&](const sim::TraceRecord& r) { return playing(r); }, 10), 0);
    EXPECT_EQ(bar().danceTimer, 0);
    EXPECT_EQ(game().keyboard->buttonAHit, 0);
}

class MoveTest : public SimTest {};

TEST_F(MoveTest, PositionsFollowTheMap) {
    struct Step {
        int key;
        int expected;
    } const steps[] = {
        {kKeyLeft, 0},  {kKeyDown, 0},  {kKeyRight, 1}, {kKeyUp, 1},    {kKeyDown, 1},
        {kKeyRight, 2}, {kKeyRight, 2}, {kKeyUp, 2},    {kKeyLeft, 1},  {kKeyLeft, 0},
        {kKeyUp, 3},    {kKeyUp, 3},    {kKeyLeft, 3},  {kKeyRight, 4}, {kKeyRight, 4},
        {kKeyDown, 4},  {kKeyUp, 4},    {kKeyLeft, 3},  {kKeyDown, 0},
    };
    startPlaying(11);
    for (const Step& s : steps) {
        EXPECT_EQ(tap(s.key).position, s.expected) << "key " << s.key;
        pass();
    }
}

TEST_F(MoveTest, ServingLockHoldsWhilePouringOnly) {
    startPlaying(12);
    clearTables();
    seat(0, 3);
    press(kKeySpace);
    pass();
    EXPECT_EQ(tap(kKeyRight).position, 0);  // pouring: locked
    release(kKeySpace);
    pass();
    EXPECT_EQ(tap(kKeyRight).position, 1);  // SPACE up: free
    EXPECT_EQ(tap(kKeyLeft).position, 0);

    // With the glass empty the lock is off and the refill hint shows.
    bar().drink = 0;
    press(kKeySpace);
    pass();
    auto* hint = static_cast<engine::Sprite*>(probe().playScreen().firstInLayer(1, 3));
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->visible);
    EXPECT_EQ(tap(kKeyRight).position, 1);
    release(kKeySpace);
    pass();
    EXPECT_FALSE(hint->visible);
}

TEST_F(MoveTest, FillingAtTheBarIsInstant) {
    startPlaying(13);
    clearTables();
    seat(0, 1);
    press(kKeySpace);
    sim::TraceRecord r = run(5);
    EXPECT_EQ(r.drink, 1300 - 5 * 17);
    release(kKeySpace);
    pass();
    tap(kKeyUp);
    press(kKeySpace);
    r = pass();
    EXPECT_EQ(r.position, 3);
    EXPECT_EQ(r.drink, 1300);
    // Pose 4 (filling) for the one frame, then standing with a full glass.
    auto* player = static_cast<engine::Sprite*>(probe().playScreen().firstInLayer(1, 13));
    EXPECT_EQ(player->rangeFirst, 4 + 6 * bar().character);
    pass();
    EXPECT_EQ(player->rangeFirst, 5 + 6 * bar().character);
    release(kKeySpace);
}

class ServeTest : public SimTest {};

TEST_F(ServeTest, OneGuestIsSatisfiedAfterTenPoursAndPaysTwentyFramesLater) {
    startPlaying(21);
    clearTables();
    seat(0, 1);
    const std::int32_t before = bar().scoreTenths;
    press(kKeySpace);
    int pours = 0;
    while (!bar().tables[0].satisfied && pours < 50) {
        pass();
        ++pours;
    }
    EXPECT_EQ(pours, 10);
    EXPECT_EQ(bar().drink, 1300 - 10 * 17);
    // Pouring stops by itself while the table drinks up.
    const std::int32_t drinkAtSatisfied = bar().drink;
    run(5);
    EXPECT_EQ(bar().drink, drinkAtSatisfied);
    release(kKeySpace);
    // 20 frames after the satisfying frame the table clears and its tip is paid: 13 from
    // the guest served at once and 13 from each never-used seat.
    run(14);
    EXPECT_TRUE(bar().tables[0].satisfied);
    EXPECT_EQ(bar().scoreTenths, before);
    pass();
    EXPECT_FALSE(bar().tables[0].satisfied);
    EXPECT_EQ(bar().tables[0].occupiedCount(), 0);
    EXPECT_EQ(bar().scoreTenths, before + 39);
    EXPECT_EQ(pass().money, (before + 39) / 10);
}

TEST_F(ServeTest, ThreeGuestsNeedThirtyPoursAndLongWaitsPayLess) {
    startPlaying(22);
    clearTables();
    seat(0, 3, 100);  // waited 100 frames: (200 - wait) / 15 each
    press(kKeySpace);
    int pours = 0;
    while (!bar().tables[0].satisfied && pours < 80) {
        pass();
        ++pours;
    }
    release(kKeySpace);
    EXPECT_EQ(pours, 30);
    // Seat 0 satisfied the table (wait 0: 13); seats 1 and 2 waited 130 frames: 4 each.
    const std::int32_t before = bar().scoreTenths;
    ASSERT_GT(runUntil([&](const sim::TraceRecord&) { return !bar().tables[0].satisfied; }, 30), 0);
    EXPECT_EQ(bar().scoreTenths - before, 13 + 4 + 4);
}

TEST_F(ServeTest, EmptyGlassPoursNothing) {
    startPlaying(23);
    clearTables();
    seat(1, 1);
    tap(kKeyRight);
    bar().drink = 0;
    press(kKeySpace);
    run(5);
    EXPECT_EQ(bar().tables[1].served, 0);
    release(kKeySpace);
}

class DanceTest : public SimTest {};

TEST_F(DanceTest, ShowRunsHundredFramesAndPaysFourHundredTenths) {
    startPlaying(31);
    clearTables();
    tap(kKeyUp);
    tap(kKeyRight);
    ASSERT_EQ(bar().position, 4);
    bar().danceGuestCount = 0;
    tap(kKeySpace);  // no dance guest: nothing
    EXPECT_EQ(bar().danceTimer, 0);
    ASSERT_GT(runUntil([&](const sim::TraceRecord& r) { return r.danceGuestCount > 0; }, 400), 0);
    const std::int32_t before = bar().scoreTenths;
    clearTables();
    EXPECT_EQ(tap(kKeySpace).danceTimer, 99);  // started and counted once this frame
    EXPECT_EQ(tap(kKeyLeft).position, 4);      // no moves during a show
    clearTables();
    sim::TraceRecord r = run(97);
    EXPECT_EQ(r.danceTimer, 1);
    r = pass();
    EXPECT_EQ(r.danceTimer, 0);
    EXPECT_EQ(r.scoreTenths, before + 400);
    for (engine::Sprite* guest : probe().danceGuests()) EXPECT_EQ(guest, nullptr);
}

TEST_F(DanceTest, StartDayCutsAShowWithoutItsBonus) {
    startPlaying(32);
    tap(kKeyUp);
    tap(kKeyRight);
    ASSERT_GT(runUntil([&](const sim::TraceRecord& r) { return r.danceGuestCount > 0; }, 400), 0);
    tap(kKeySpace);
    run(10);
    const std::int32_t before = bar().scoreTenths;
    probe().startDay();
    EXPECT_EQ(bar().danceTimer, 0);
    EXPECT_EQ(bar().danceGuestCount, 0);
    run(120);
    EXPECT_LT(bar().scoreTenths, before + 400);
}

class WarningTest : public SimTest {};

TEST_F(WarningTest, WalkOutCostsAChanceAndRestartsTheDay) {
    startPlaying(41);
    clearTables();
    tap(kKeyRight);
    seat(0, 1, 199);
    seat(1, 2, 150);
    bar().tables[1].served = 500;
    bar().danceGuestCount = 0;
    sim::TraceRecord r = pass();  // wait 200: not yet
    EXPECT_EQ(r.chances, 3);
    r = pass();  // 201 while the player is at table 1: the guest at table 0 walks out
    EXPECT_EQ(r.chances, 2);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(r.drink, 1300);
    EXPECT_TRUE(r.held);
    EXPECT_EQ(r.guestSprites, 0);
    for (const auto& t : r.tables) {
        EXPECT_EQ(t.seats, 0);
        EXPECT_EQ(t.served, 0);
    }
    EXPECT_TRUE(probe().warningIcon(0).visible || r.held);
    run(31);
    pass();
    EXPECT_TRUE(probe().warningIcon(0).visible);
    EXPECT_FALSE(probe().warningSlot(0).visible);
    EXPECT_FALSE(probe().warningIcon(1).visible);
}

TEST_F(WarningTest, StandingAtTheTableOrHoldingSpaceKeepsGuests) {
    startPlaying(42);
    clearTables();
    seat(0, 1, 250);
    bar().drink = 0;  // nothing to pour, so the guest keeps waiting
    run(3);
    EXPECT_EQ(game().chances(), 3);
    EXPECT_EQ(bar().tables[0].seats[0].wait, 253);
    press(kKeySpace);
    tap(kKeyRight);
    EXPECT_EQ(bar().position, 1);
    run(3);
    EXPECT_EQ(game().chances(), 3);
    release(kKeySpace);
    pass();
    EXPECT_EQ(game().chances(), 2);
}

TEST_F(WarningTest, ThreeWarningsLoseAndSpaceReturnsToTheTitle) {
    startPlaying(43);
    sim::TraceRecord r;
    ASSERT_GT(runUntil(
                  [&](const sim::TraceRecord& t) {
                      r = t;
                      return t.gameOver;
                  },
                  5000),
              0);
    EXPECT_EQ(r.chances, 0);
    EXPECT_STREQ(r.screen, "play");
    // The bar stands still for 31 frames, then the interlude shows one prize strip.
    int held =
        runUntil([&](const sim::TraceRecord& t) { return std::string(t.screen) == "interlude"; });
    EXPECT_EQ(held, 31);
    pass();
    pass();
    int shown = 0;
    for (int layer = 5; layer <= 7; ++layer)
        shown +=
            static_cast<engine::Sprite*>(probe().interludeScreen().firstInLayer(1, layer))->visible;
    EXPECT_EQ(shown, 1);
    r = tap(kKeySpace);
    r = pass();
    EXPECT_STREQ(r.screen, "title");
    EXPECT_TRUE(r.gameOver);
    EXPECT_EQ(r.chances, 3);
    EXPECT_EQ(r.day, 1);
}

class DayTest : public SimTest {};

TEST_F(DayTest, DayRunsOutIntoTheInterludeAndTheNextDayIsRaised) {
    startPlaying(51);
    press(kKeySpace);  // SPACE held everywhere: nobody walks out
    int frames = runUntil([&](const sim::TraceRecord& r) { return r.day == 2; }, 1300);
    ASSERT_GT(frames, 0);
    EXPECT_NEAR(frames, 1200, 3);  // 48 s of 40 ms frames
    EXPECT_EQ(game().chances(), 3);
    EXPECT_FALSE(game().gameOver);
    release(kKeySpace);
    ASSERT_GT(
        runUntil([&](const sim::TraceRecord& r) { return std::string(r.screen) == "interlude"; },
                 40),
        0);
    int stripsShown = 0;
    int stripLayer = -1;
    run(2);
    for (int layer = 5; layer <= 7; ++layer) {
        if (static_cast<engine::Sprite*>(probe().interludeScreen().firstInLayer(1, layer))
                ->visible) {
            ++stripsShown;
            stripLayer = layer;
        }
    }
    EXPECT_EQ(stripsShown, 1);
    run(30);  // the strip stays for the whole visit
    EXPECT_TRUE(static_cast<engine::Sprite*>(probe().interludeScreen().firstInLayer(1, stripLayer))
                    ->visible);
    // The pass that takes the key starts the day on an empty bar; guests may arrive from
    // the next pass on.
    sim::TraceRecord r = tap(kKeyReturn);
    EXPECT_EQ(r.day, 2);
    EXPECT_EQ(r.guestSprites, 0);
    EXPECT_EQ(r.danceGuestCount, 0);
    for (const auto& t : r.tables) EXPECT_EQ(t.seats, 0);
    ASSERT_GT(runUntil([&](const sim::TraceRecord& t) { return playing(t); }, 5), 0);
    EXPECT_FALSE(probe().levelClock().runOut);
    EXPECT_EQ(bar().position, 0);
}

class NewGameTest : public SimTest {};

TEST_F(NewGameTest, MenuNewGameAndF1ReturnToTheTitle) {
    for (bool useF1 : {false, true}) {
        startPlaying(61);
        tap(kKeyRight);
        bar().scoreTenths = 250;
        run(3);
        if (useF1)
            tap(kKeyF1);
        else
            sim->postCommand(ui::kCmdNewGame);
        sim::TraceRecord r = pass();
        r = pass();
        EXPECT_STREQ(r.screen, "title");
        EXPECT_TRUE(r.gameOver);
        EXPECT_EQ(r.money, 0);
        EXPECT_EQ(r.scoreTenths, 0);
        EXPECT_EQ(r.chances, 3);
        EXPECT_EQ(r.bestScore, 0);  // a game left by new game is not a finished game
    }
}

TEST_F(NewGameTest, HeldF1RestartsEveryPass) {
    startPlaying(62);
    press(kKeyF1);
    run(3);
    EXPECT_STREQ(sim->snapshot().screen, "title");
    sim->postCommand(ui::kCmdStart);
    run(3);
    EXPECT_STREQ(sim->snapshot().screen, "title");  // still restarted each pass
    release(kKeyF1);
}

class MoneyTest : public SimTest {};

TEST_F(MoneyTest, DisplayNeverShowsADebt) {
    startPlaying(71);
    bar().scoreTenths = -55;
    sim::TraceRecord r = pass();
    EXPECT_EQ(r.money, 0);
    EXPECT_EQ(r.scoreTenths, -55);
    bar().scoreTenths += 80;
    EXPECT_EQ(pass().money, 2);
}

class NewBestTest : public SimTest {};

TEST_F(NewBestTest, LostGameWithMoneySetsTheBestOnceAfterTheHold) {
    startPlaying(81);
    bar().scoreTenths = 123;
    sim::TraceRecord r;
    ASSERT_GT(runUntil(
                  [&](const sim::TraceRecord& t) {
                      r = t;
                      return t.gameOver;
                  },
                  5000),
              0);
    EXPECT_EQ(r.bestScore, 0);  // not while the bar is held
    ASSERT_GT(runUntil([&](const sim::TraceRecord& t) { return t.bestScore > 0; }, 40), 0);
    r = sim->snapshot();
    EXPECT_EQ(r.bestScore, r.money);
    EXPECT_STREQ(r.screen, "interlude");
    EXPECT_TRUE(probe().interludeScreen().held);  // stands still after the question
    EXPECT_FALSE(shell().state().newBestPending);
    // Input is ignored while the interlude is held for 21 frames.
    tap(kKeySpace);
    EXPECT_STREQ(pass().screen, "interlude");
    EXPECT_EQ(sim->snapshot().bestScore, r.money);
}

TEST_F(NewBestTest, DeterministicForOneSeedAndScript) {
    std::vector<std::string> traces[2];
    for (auto& trace : traces) {
        boot(99);
        run(5);
        tap(kKeySpace);
        for (int i = 0; i < 900; ++i) {
            if (i % 50 == 0) tap(i % 100 == 0 ? kKeyUp : kKeyDown);
            trace.push_back(sim::traceJson(pass()));
        }
    }
    EXPECT_EQ(traces[0], traces[1]);
}

}  // namespace
}  // namespace zavelle::testing
