// Soak: seeds 1 to 200, each played from the title to game over and back, once by a simple
// bot and once with no input after the start. Every pass must keep the invariants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/Sprite.h"
#include "game/BarGame.h"
#include "game/BarGameProbe.h"
#include "shell/Shell.h"
#include "sim/Bot.h"
#include "sim/Simulator.h"

namespace zavelle::testing {
namespace {

using sim::Simulator;
using sim::TraceRecord;

// The simulator's bot, one key at a time.
class Bot {
  public:
    explicit Bot(sim::Simulator& sim) : sim_(sim) {}

    void act(const game::BarState& game, const sim::TraceRecord& r) {
        sim_.keys().releaseAll();
        if (const int key = sim::botKey(game, r, ++tick_)) sim_.keys().press(key);
    }

  private:
    sim::Simulator& sim_;
    unsigned tick_ = 0;
};

struct GameResult {
    int days = 0;   // day number when the game was lost
    int money = 0;  // the money display at game over
    int passes = 0;
};

constexpr int kPassLimit = 400000;  // about 4.4 hours of play

// Plays one game on `seed` to game over and back to the title, checking every pass.
GameResult playGame(std::uint32_t seed, bool useBot) {
    GameResult result;
    auto sim = std::make_unique<sim::Simulator>(seed);
    sim->setCaptureFrames(false);
    sim->startUp();
    game::BarGame& game = *sim->shell().game();
    Bot bot(*sim);
    sim::TraceRecord r = sim->snapshot();
    game::LevelClock& clock = BarGameProbe(game).levelClock();
    std::int32_t clockStart = clock.startTime.get();
    bool started = false;
    bool lost = false;

    for (int pass = 0; pass < kPassLimit; ++pass) {
        if (useBot || !started || std::string(r.screen) != "play")
            bot.act(game.bar(), r);  // idle games: only to start and to leave the interlude
        else
            sim->keys().releaseAll();
        if (!sim->step()) {
            ADD_FAILURE() << "seed " << seed << ": window closed";
            return result;
        }
        r = sim->snapshot();
        result.passes = pass + 1;
        if (std::string(r.screen) == "play") started = true;

        EXPECT_GE(r.position, 0) << "seed " << seed << " pass " << pass;
        EXPECT_LE(r.position, 4) << "seed " << seed << " pass " << pass;
        EXPECT_GE(r.chances, 0) << "seed " << seed << " pass " << pass;
        EXPECT_LE(r.chances, 3) << "seed " << seed << " pass " << pass;
        EXPECT_GE(r.money, 0) << "seed " << seed << " pass " << pass;
        // A day (re)started in this pass: the clock restarted, and the bar is empty.
        if (clock.startTime.get() != clockStart) {
            clockStart = clock.startTime.get();
            EXPECT_EQ(r.guestSprites, 0) << "seed " << seed << " pass " << pass;
            EXPECT_EQ(r.danceGuestCount, 0) << "seed " << seed << " pass " << pass;
            for (const auto& t : r.tables) EXPECT_EQ(t.seats, 0) << "seed " << seed;
        }
        if (::testing::Test::HasFailure()) return result;

        if (!lost && started && r.gameOver && std::string(r.screen) == "interlude") {
            lost = true;
            result.days = r.day;
            result.money = r.money;
            EXPECT_EQ(r.chances, 0) << "seed " << seed;
        }
        if (lost && std::string(r.screen) == "title") return result;
    }
    ADD_FAILURE() << "seed " << seed << (useBot ? " (bot)" : " (idle)") << ": no game over within "
                  << kPassLimit << " passes";
    return result;
}

void report(const std::string& name, const std::vector<GameResult>& results) {
    if (results.empty()) return;
    auto spread = [&](auto field) {
        std::vector<int> v;
        for (const GameResult& g : results) v.push_back(field(g));
        std::sort(v.begin(), v.end());
        char text[96];
        std::snprintf(text, sizeof text, "min %d, median %d, max %d", v.front(), v[v.size() / 2],
                      v.back());
        return std::string(text);
    };
    long long passes = 0;
    for (const GameResult& g : results) passes += g.passes;
    const std::string days = spread([](const GameResult& g) { return g.days; });
    const std::string money = spread([](const GameResult& g) { return g.money; });
    std::printf("[ soak     ] %s: %zu games, %lld passes; days reached %s; money %s\n",
                name.c_str(), results.size(), passes, days.c_str(), money.c_str());
    for (const GameResult& g : results)
        std::printf("[ soak     ] %s game: days %d money %d passes %d\n", name.c_str(), g.days,
                    g.money, g.passes);
    ::testing::Test::RecordProperty("days", days);
    ::testing::Test::RecordProperty("money", money);
}

// Seeds 1 to 200 in eight blocks of 25, so that the blocks run side by side.
constexpr std::uint32_t kBlockSize = 25;
constexpr std::uint32_t kBlocks = 8;

class SoakTest : public ::testing::TestWithParam<std::uint32_t> {
  protected:
    std::vector<GameResult> playBlock(bool useBot) {
        std::vector<GameResult> results;
        const std::uint32_t first = GetParam() * kBlockSize + 1;
        for (std::uint32_t seed = first; seed < first + kBlockSize && !HasFailure(); ++seed)
            results.push_back(playGame(seed, useBot));
        report(std::string(useBot ? "bot" : "idle") + " seeds " + std::to_string(first) + "-" +
                   std::to_string(first + kBlockSize - 1),
               results);
        return results;
    }
};

TEST_P(SoakTest, IdleGamesEndCleanly) {
    // Without play nobody is served: every idle game ends on day 1 with no money.
    for (const GameResult& g : playBlock(false)) {
        EXPECT_EQ(g.days, 1);
        EXPECT_EQ(g.money, 0);
    }
}

TEST_P(SoakTest, BotGamesEndCleanly) {
    const std::vector<GameResult> results = playBlock(true);
    int earning = 0;
    for (const GameResult& g : results) earning += g.money > 0;
    EXPECT_GT(earning,
              static_cast<int>(results.size()) * 3 / 4);  // the bot plays, it does not idle
}

INSTANTIATE_TEST_SUITE_P(Seeds, SoakTest, ::testing::Range(0u, kBlocks));

// One long session of the bot, game after game: the play screen's lists must not grow with
// the shows and days played. The persistent list holds the fixed nodes of the play screen
// and at most the four dance guests waiting now. (Time and memory per pass over a million
// passes: bench/soak.cpp.)
TEST(LongSessionTest, ThePlayScreensListsStayFlat) {
    constexpr int kPasses = 60000;  // about 40 minutes of play
    auto sim = std::make_unique<Simulator>(3);
    sim->setCaptureFrames(false);
    sim->startUp();
    game::BarGame& game = *sim->shell().game();
    BarGameProbe probe(game);
    engine::Screen& play = probe.playScreen();
    const std::int32_t fixed = play.persistentNodes.size();
    Bot bot(*sim);
    TraceRecord r = sim->snapshot();
    int shows = 0, days = 0;
    std::int32_t mostPersistent = 0, mostNodes = 0, nodesAt10000 = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
        const std::int32_t timerBefore = game.bar().danceTimer;
        const std::int32_t dayStart = probe.levelClock().startTime.get();
        bot.act(game.bar(), r);
        ASSERT_TRUE(sim->step());
        r = sim->snapshot();
        shows += timerBefore == 0 && game.bar().danceTimer > 0;
        days += probe.levelClock().startTime.get() != dayStart;
        const std::int32_t persistent = play.persistentNodes.size();
        ASSERT_LE(persistent, fixed + 4) << "pass " << pass;
        mostPersistent = std::max(mostPersistent, persistent);
        if (pass >= 10000) mostNodes = std::max(mostNodes, play.allNodes.size());
        if (pass == 10000) nodesAt10000 = play.allNodes.size();
    }
    std::printf(
        "[ soak     ] %d passes, %d shows, %d days; persistent nodes %d fixed, at most %d; "
        "play screen nodes %d at pass 10000, at most %d after\n",
        kPasses, shows, days, fixed, mostPersistent, nodesAt10000, mostNodes);
    EXPECT_GT(shows, 100);  // the session did put on shows
    EXPECT_GT(days, 50);
    // Everything the play screen shows at once: its fixed nodes, nine guests, four dancers
    // and what goes with them, never the session's history.
    EXPECT_LE(mostNodes, fixed + 20);
}

}  // namespace
}  // namespace zavelle::testing
