// BarGame on its own (no shell): construction, the meters, guests and tables, warnings.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/SoundDevice.h"
#include "engine/Image.h"
#include "engine/NumberDisplay.h"
#include "engine/Sprite.h"
#include "game/BarGame.h"
#include "game/BarGameProbe.h"
#include "platform/KeyState.h"
#include "platform/Services.h"
#include "platform/embedded/EmbeddedResources.h"
#include "platform/headless/ScriptedKeys.h"
#include "platform/headless/VirtualClock.h"
#include "ui/CommandIds.h"
#include "ui/KeyboardInput.h"
#include "ui/MouseInput.h"

namespace zavelle::testing {
namespace {

using namespace platform;

// Keeps posted command ids in the order they arrive and acts on none of them. A test can therefore
// see that the game asked for something while nothing follows from it.
struct RecordedCommands : game::CommandTarget {
    void postCommand(std::uint16_t command) override { commands.push_back(command); }
    std::vector<std::uint16_t> commands;
};

// Each test gets a newly built BarGame wired to a virtual clock, scripted keys and the recorded
// command list. Time and input then come from the test itself, and the tests step the game with
// tick() and reach its private state through the probe.
class BarGameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The services are filled in before the game is constructed at the end of SetUp, so that
        // they are in place for anything its constructor looks up.
        services_->clock = &clock_;
        services_->keys = &keys_;
        services_->resources = &resources_;
        game::GameServices gs;
        // These are plain addresses of fixture members, so the members must outlive game_.
        gs.keyboard = &keyboard_;
        gs.mouse = &mouse_;
        gs.commands = &commands_;
        gs.soundDevice = &sound_;
        gs.switches = &switches_;
        game_ = std::make_unique<game::BarGame>(gs);
    }
    // Destroys the game while the services and devices it was given still exist. Declaring game_
    // as the last member gives the same order if this call is ever dropped.
    void TearDown() override { game_.reset(); }

    // Plays until the play screen runs its rules (past the switch and its first update).
    void toPlay() {
        // The day is set up first, then the game-over flag from construction is cleared and the
        // switch requested. The switch takes effect in a later tick, not in setNextScreen. The two
        // ASSERT checks leave toPlay alone when they fail; the calling test still goes on.
        probe().startDay();
        game_->gameOver = false;
        game_->setNextScreen(&probe().playScreen());
        for (int i = 0; i < 3; ++i) game_->tick();
        ASSERT_EQ(game_->getCurrentScreen(), &probe().playScreen());
        ASSERT_FALSE(probe().playScreen().held);
    }
    // Returned by value on each call: a probe holds nothing but a reference to the game, so all
    // probes see the same state.
    BarGameProbe probe() { return BarGameProbe(*game_); }
    game::BarState& bar() { return probe().bar(); }
    void quietTables() { probe().clearTables(); }
    void seat(int t, int guests, int wait = 0) { probe().seat(t, guests, wait); }
    int guestSpritesOnPlay() { return game_->guestSprites(); }
    // Transparent pixels in row 3 of a meter picture, from column 2 on.
    static int erasedColumns(const engine::Image& image) {
        int n = 0;
        // The comparison adds 1 for a transparent pixel and 0 otherwise. The count runs to the
        // right edge of the picture, so it suits a meter whose erased part may reach that far.
        for (int x = 2; x < image.width; ++x) n += image.at(x, 3) == engine::kTransparentIndex;
        return n;
    }
    engine::Image& meterImage(engine::Sprite& meter) { return *meter.image; }

    ServicesScope services_;
    headless::VirtualClock clock_{1000};
    headless::ScriptedKeys keys_;
    platform::embedded::EmbeddedResources resources_;
    ui::KeyboardInput keyboard_;
    ui::MouseInput mouse_;
    audio::SoundDevice sound_;
    game::AudioSwitches switches_;
    RecordedCommands commands_;
    std::unique_ptr<game::BarGame> game_;
};

TEST_F(BarGameTest, ConstructionRequestsTheTitleWithFreshCounters) {
    // The constructor merely requests the title. No screen is current until the first tick carries
    // out the switch.
    EXPECT_EQ(game_->getCurrentScreen(), nullptr);
    game_->tick();
    EXPECT_EQ(game_->getCurrentScreen(), &probe().titleScreen());
    EXPECT_EQ(bar().character, 1);
    EXPECT_TRUE(game_->gameOver);
    EXPECT_TRUE(game_->onTitle);
    EXPECT_EQ(game_->money(), 0);
    EXPECT_EQ(game_->day(), 1);
    EXPECT_EQ(game_->chances(), 3);
    EXPECT_EQ(game_->scoreDisplay()->pixelX, 246);
    EXPECT_EQ(game_->scoreDisplay()->pixelY, 309);
    EXPECT_EQ(probe().dayDisplay().pixelX, 396);
    EXPECT_EQ(probe().levelClock().lengthMinutes, 20);
    EXPECT_EQ(probe().levelClock().tickMs, 40);
}

TEST_F(BarGameTest, TitleKeyPostsTheStartCommandOnly) {
    game_->tick();
    game_->tick();  // the title's first update only clears its hold
    keys_.press(kKeyReturn);
    game_->tick();
    // Checked as fatal because the next line indexes the list. A size of exactly 1 also rules out
    // a second post for the same key press.
    ASSERT_EQ(commands_.commands.size(), 1u);
    EXPECT_EQ(commands_.commands[0], ui::kCmdStart);
    EXPECT_EQ(game_->getCurrentScreen(), &probe().titleScreen());
    EXPECT_TRUE(game_->gameOver);  // nothing starts without the shell's startRequested
    keys_.release(kKeyReturn);
    game_->tick();
    game_->tick();
    EXPECT_EQ(game_->getCurrentScreen(), &probe().titleScreen());
}

TEST_F(BarGameTest, NewGameKeepsTheChoiceAndTheArrow) {
    game_->tick();
    game_->tick();
    // The key is pressed after two ticks, once the title has cleared its hold and reads keys. It
    // moves the choice from the initial character 1 to 0, so the later check cannot pass on the
    // default value.
    keys_.press(kKeyRight);
    game_->tick();
    keys_.release(kKeyRight);
    EXPECT_EQ(bar().character, 0);
    toPlay();
    // A score other than zero makes the reset visible: without it the zero expected after newGame
    // would prove nothing.
    bar().scoreTenths = 500;
    game_->newGame();
    for (int i = 0; i < 3; ++i) game_->tick();
    EXPECT_EQ(game_->getCurrentScreen(), &probe().titleScreen());
    EXPECT_EQ(bar().character, 0);
    // The arrow's place must agree with the kept choice. A new game that put the picture back at
    // its default while keeping character 0 would fail here.
    EXPECT_EQ(probe().titleScreen().firstInLayer(1, 0)->pixelX, 345);
    EXPECT_EQ(bar().scoreTenths, 0);
    EXPECT_EQ(game_->money(), 0);
}

TEST_F(BarGameTest, SpawnGroupsSeatsOnlyAtEmptyTablesAndGivesUpWhenFull) {
    toPlay();
    quietTables();
    probe().spawnGroups(3);
    int occupiedTables = 0;
    for (int t = 0; t < 3; ++t) {
        const game::Table& table = bar().tables[t];
        if (!table.anyOccupied()) continue;
        ++occupiedTables;
        for (int s = 0; s < 3; ++s) {
            const game::Seat& seat = table.seats[s];
            if (!seat.occupied) continue;
            // Fatal, because the lines below dereference the sprite. Guests from spawnGroups must
            // have one, unlike those from the seat helper.
            ASSERT_NE(seat.sprite, nullptr);
            EXPECT_EQ(seat.sprite->pixelX, game::kSeatPlaces[t][s].x);
            EXPECT_EQ(seat.sprite->pixelY, game::kSeatPlaces[t][s].y);
            EXPECT_EQ(seat.sprite->pixelZ, -410);
            EXPECT_EQ(seat.sprite->rangeFirst, game::kSeatPlaces[t][s].frame);
            EXPECT_GE(seat.occupied, 1);
            EXPECT_LE(seat.occupied, 4);
        }
    }
    EXPECT_GE(occupiedTables, 2);  // three groups, and a table is only picked when empty

    // Puts a guest in seat 0 of all three tables, including one the first spawn may have left
    // empty. With no empty table, the two further groups must be dropped without adding a sprite
    // or filling a free seat. The sprite count is taken after this, as seating adds none.
    for (int t = 0; t < 3; ++t) seat(t, 1);
    const int before = guestSpritesOnPlay();
    const auto tablesBefore = bar().tables;
    probe().spawnGroups(2);
    EXPECT_EQ(guestSpritesOnPlay(), before);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(bar().tables[t].occupiedCount(), tablesBefore[t].occupiedCount());
}

TEST_F(BarGameTest, TableMeterShowsServedAgainstWhatSatisfies) {
    toPlay();
    // For one guest with 504 served, 55 / (4 - 1) is 18.33, 504 / 18.33 is 27.49, and 55 - 27.49
    // truncates to 27. The meter is full at 3025 / (4 - guests): about 1008 for one guest, 1512
    // for two and 3025 for three.
    struct Case {
        int guests;
        int served;
        int erased;  // from column 2: trunc(55 - served / (55 / (4 - guests))) while above 0
    } const cases[] = {
        {1, 0, 55},
        {1, 504, 27},
        {1, 990, 1},
        {1, 1010, 0},
        {2, 756, 27},
        {2, 1485, 1},
        {2, 1520, 0},
        {3, 0, 55},
        {3, 1500, 27},
        // Just short of full the erased width truncates to 0, and the fill of a zero-wide
        // span swaps its ends: columns 1 and 2 (one counted here).
        {1, 1008, 1},
        {3, 3000, 1},
    };
    for (const Case& c : cases) {
        // Clearing also resets served and satisfied, so no case inherits the state the previous
        // tick left at table 1.
        quietTables();
        seat(1, c.guests);
        bar().tables[1].served = c.served;
        bar().drink = 0;  // nothing poured this frame
        game_->tick();
        EXPECT_TRUE(probe().tableMeter(1).visible);
        EXPECT_FALSE(probe().tableMeter(0).visible);
        EXPECT_EQ(erasedColumns(meterImage(probe().tableMeter(1))), c.erased)
            << c.guests << " guests, served " << c.served;
    }
}

TEST_F(BarGameTest, GlassMeterErasesByDrinkLeft) {
    toPlay();
    quietTables();
    // The division is on integers and truncates toward zero: 650 / 37 is 17, leaving 19 columns
    // erased. Both 36 / 37 and -9 / 37 give 0, so a glass slightly below zero looks the same as an
    // empty one.
    struct Case {
        int drink;
        int erased;  // 36 - drink / 37
    } const cases[] = {{1300, 1}, {650, 19}, {36, 36}, {0, 36}, {-9, 36}};
    for (const Case& c : cases) {
        bar().drink = c.drink;
        game_->tick();
        engine::Image& image = meterImage(probe().glassMeter());
        int n = 0;
        // Counts the 36 columns from 2 to 37 instead of using erasedColumns, which would go on to
        // the edge of the picture.
        for (int x = 2; x < 38; ++x) n += image.at(x, 3) == engine::kTransparentIndex;
        EXPECT_EQ(n, c.erased) << "drink " << c.drink;
    }
}

TEST_F(BarGameTest, WaitingGuestCallsThenWalksOutAndTheTipsAreLost) {
    toPlay();
    quietTables();
    bar().position = 2;
    seat(0, 1, 129);
    game_->tick();  // wait 130: the call, no bubble yet
    EXPECT_FALSE(probe().complaintMarker(0).visible);
    game_->tick();
    EXPECT_TRUE(probe().complaintMarker(0).visible);
    // Jumps ahead to just before the walk-out instead of playing the frames between. Table 1 is
    // then given an unpaid tip of 30, which must vanish when the walk-out empties all tables.
    bar().tables[0].seats[0].wait = 195;
    seat(1, 1);
    bar().tables[1].satisfied = true;  // drinking up, its tip not paid yet
    bar().tables[1].tip = 30;
    bar().tables[1].seats[0].leaving = 1;
    const std::int32_t money = bar().scoreTenths;
    // Stops at the frame that costs the chance, and after 10 frames at the latest, so a guest who
    // never leaves fails the next check instead of hanging the test.
    for (int i = 0; i < 10 && game_->chances() == 3; ++i) game_->tick();
    EXPECT_EQ(game_->chances(), 2);
    EXPECT_FALSE(probe().complaintMarker(0).visible);
    EXPECT_EQ(bar().scoreTenths, money);
    for (const game::Table& t : bar().tables) {
        EXPECT_FALSE(t.anyOccupied());
        EXPECT_FALSE(t.satisfied);
    }
    EXPECT_EQ(guestSpritesOnPlay(), 0);
    EXPECT_TRUE(probe().playScreen().held);
}

TEST_F(BarGameTest, SatisfiedTableDrinksUpByTheDay) {
    toPlay();
    quietTables();
    probe().dayDisplay().set(5);
    seat(2, 2);
    bar().tables[2].served = 1998;
    bar().position = 0;
    game_->tick();  // satisfied this frame; each seat step drinks (5 + 10) / 10 x 60 = 90
    EXPECT_TRUE(bar().tables[2].satisfied);
    // All three seats are stepped, the empty one too, so a frame takes 270: 1998 becomes 1728,
    // then 1458. The factor must be computed with fractions; in integers 15 / 10 is 1 and a
    // portion would be 60.
    EXPECT_EQ(bar().tables[2].served, 1998 - 3 * 90);
    game_->tick();
    EXPECT_EQ(bar().tables[2].served, 1998 - 6 * 90);
}

TEST_F(BarGameTest, LongWaitsGiveNegativeSharesAndPouringElsewhereDoesNotStopDrinking) {
    toPlay();
    quietTables();
    // Table 0: two guests who waited 230 frames (SPACE held kept them); table 1 drinking up.
    seat(0, 2, 230);
    bar().tables[0].served = 1900;
    seat(1, 1);
    bar().tables[1].served = 1200;
    bar().tables[1].satisfied = true;
    bar().tables[1].seats[0].leaving = 5;
    keys_.press(kKeySpace);
    game_->tick();  // pours 100 into table 0: 2000 satisfies two guests
    EXPECT_TRUE(bar().tables[0].satisfied);
    // Table 1 drank three portions of (1 + 10) / 10 x 30 meanwhile.
    EXPECT_LT(bar().tables[1].served, 1200 - 3 * 32);
    const std::int32_t before = bar().scoreTenths;
    // SPACE stays down during these frames, so pouring and drinking up run side by side. The limit
    // of 25 ends the loop if table 0 never finishes.
    for (int i = 0; i < 25 && bar().tables[0].satisfied; ++i) game_->tick();
    keys_.release(kKeySpace);
    // Seat 0 satisfied the table (wait reset: 13), seat 1 waited 231: (200 - 231) / 15 = -2,
    // the empty seat 2 adds 13; table 1 paid its own tip in between.
    EXPECT_FALSE(bar().tables[0].satisfied);
    // A wait of 0 gives 200 / 15 = 13, and -31 / 15 truncates to -2, so table 0 brings 24. Table
    // 1's own tip is taken out first, because both tables pay into the same score.
    EXPECT_EQ(bar().scoreTenths - before - bar().tables[1].tip, 13 - 2 + 13);
}

TEST_F(BarGameTest, WarningIconsFillFromTheLeft) {
    toPlay();
    quietTables();
    for (int chances : {3, 2, 1}) {
        probe().chancesCounter().set(chances);
        game_->tick();
        for (int i = 0; i < 3; ++i) {
            // With 2 chances left, 3 - 2 = 1, so icon 0 shows and slots 1 and 2 stay empty. Icon
            // and slot of one place are never visible together.
            const bool warned = i < 3 - chances;
            EXPECT_EQ(probe().warningIcon(i).visible, warned) << chances << " " << i;
            EXPECT_EQ(probe().warningSlot(i).visible, !warned) << chances << " " << i;
        }
    }
}

TEST_F(BarGameTest, LastChanceLostEndsTheGameIntoTheInterlude) {
    toPlay();
    quietTables();
    probe().chancesCounter().set(1);
    bar().position = 1;
    seat(0, 1, 300);
    game_->tick();
    EXPECT_EQ(game_->chances(), 0);
    EXPECT_TRUE(game_->gameOver);
    // Counting starts after the frame that lost the chance. The game is over at once, but the play
    // screen stays for 31 more ticks; the cap of 100 ends the loop if the switch never comes.
    int frames = 0;
    while (game_->getCurrentScreen() != &probe().interludeScreen() && frames < 100) {
        game_->tick();
        ++frames;
    }
    EXPECT_EQ(frames, 31);
}

}  // namespace
}  // namespace zavelle::testing
