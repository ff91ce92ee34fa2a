// The replayer plays a proof of the simulated program with the rules alone and reaches the
// program's own result; a proof that was changed, or that claims what was not played, is
// refused with the first pass that went wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "GoldenProofs.h"
#include "online/SeedTicket.h"
#include "platform/headless/KeyScript.h"
#include "replay/ProofFormat.h"
#include "replay/Replayer.h"
#include "shell/Shell.h"
#include "sim/Simulator.h"
#include "support/CarefulBot.h"
#include "ui/CommandIds.h"

namespace zavelle::replay {
namespace {

struct Played {
    std::vector<std::uint8_t> proof;
    std::int32_t bestScore = 0;
    std::uint32_t passes = 0;
    std::uint64_t clockAtReseed = 0;  // the virtual clock's time since the seed, at the reseed
};

// The careful bot for `carefulPasses` (it goes on for days), then no key at all until the
// guests have walked out three times: a game of several days that ends with a best score.
Played playBot(std::uint32_t seed, std::uint32_t carefulPasses, std::uint32_t passes,
               const std::string& extraScript = "",
               const std::optional<online::SeedTicket>& ticket = std::nullopt) {
    sim::Simulator sim(seed);
    sim.setCaptureFrames(false);
    platform::headless::KeyScript script;
    std::string error;
    EXPECT_TRUE(script.parse(extraScript, error)) << error;
    sim.setScript(script);
    sim.startUp();
    if (ticket) sim.shell().useSeedTicket(*ticket);
    std::uint64_t clockAtReseed = 0;
    testing::CarefulBot bot;
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
        bot.step(sim, pass < carefulPasses);
        if (ticket && clockAtReseed == 0 && sim.shell().recorder().proof().reseed)
            clockAtReseed = sim.shell().game()->frameTime() - seed;
    }
    return {sim.shell().recorder().proofBytes(), sim.shell().bestScore().get(), passes,
            clockAtReseed};
}

const Played& botGame() {
    static const Played played = playBot(7, 4000, 5200);
    return played;
}

Proof parsed(const std::vector<std::uint8_t>& bytes) {
    Proof proof;
    std::string error;
    EXPECT_TRUE(readProof(bytes, {}, proof, error)) << error;
    return proof;
}

TEST(Replayer, ASimulatedGameReplaysToTheSimulatorsOwnScore) {
    const Played& played = botGame();
    ASSERT_GT(played.bestScore, 0);
    const ReplayVerdict v = replayProof(played.proof);
    EXPECT_TRUE(v.verified) << v.reason << " at pass " << v.pass;
    EXPECT_EQ(v.reason, "");
    EXPECT_EQ(v.score, played.bestScore);
    EXPECT_EQ(v.passes, played.passes);
    EXPECT_EQ(v.seed, 7u);
    EXPECT_EQ(v.rulesVersion, kRulesVersion);
    EXPECT_EQ(v.buildId, buildId());
    EXPECT_GT(v.days, 1u);
    EXPECT_GT(v.shows, 0u);
    EXPECT_GT(v.keyEvents, 0u);
    EXPECT_GT(v.maxKeyEventsPerSecond, 0u);
    // 40 ms a frame, less the few frames that follow a dialog or the start at once.
    EXPECT_NEAR(static_cast<double>(v.playTimeMs), 40.0 * played.passes, 400.0);
}

// The checked-in proof of the careful bot's game of ten days (tests/replay/data, from
// `zavelle-sim --seed 7 --keys careful-bot-seed7.keys --frames 13600 --record ...`): one
// result on every platform the tests run on.
TEST(Replayer, TheGoldenProofGivesOneResultEverywhere) {
    const ReplayVerdict v = replayProof(k_careful_bot_seed7);
    EXPECT_TRUE(v.verified) << v.reason << " at pass " << v.pass;
    EXPECT_EQ(v.score, 3190);
    EXPECT_EQ(v.bestPass, 13101u);
    EXPECT_EQ(v.passes, 13600u);
    EXPECT_EQ(v.seed, 7u);
    EXPECT_EQ(v.days, 11u);
    EXPECT_EQ(v.shows, 74u);
    EXPECT_EQ(v.keyEvents, 1493u);
    EXPECT_EQ(v.playTimeMs, 543920ull);
}

// What a user does besides playing: minimize and restore, the music and language commands,
// F1, an information dialog (the game stands still for it as minimized); the proof still
// replays.
TEST(Replayer, MinimizeCommandsAndF1Replay) {
    const Played played = playBot(11, 3000, 4200,
                                  "700 minimize\n760 restore\n900 command 40033\n"
                                  "950 command 40025\n1000 command 40032\n3100 F1 tap\n"
                                  "3150 command 40002\n");
    const ReplayVerdict v = replayProof(played.proof);
    EXPECT_TRUE(v.verified) << v.reason << " at pass " << v.pass;
    EXPECT_EQ(v.score, played.bestScore);
    const Proof proof = parsed(played.proof);
    // The minimized spell, and the information dialog's pass standing still after it.
    ASSERT_EQ(proof.pauses.size(), 2u);
    EXPECT_EQ(proof.pauses[0].passes, 60u);
    EXPECT_GT(proof.pauses[1].firstPass, 3150u);
    EXPECT_EQ(proof.pauses[1].passes, 1u);
    EXPECT_GE(proof.commands.size(), 4u);
}

// A seed ticket handed to the shell: its seed takes over the random numbers at the first
// game's start, the proof says where, and the replayer applies it at the same pass.
TEST(Replayer, ATicketsSeedIsAppliedAtTheGamesStartAndReplayed) {
    const online::SeedTicket ticket{"1767225600.NTQzMjE6MTc2NzIyNTYwMDo0Mg.c2ln", 54321};
    const Played played = playBot(7, 4000, 5200, "", ticket);
    const Proof proof = parsed(played.proof);
    ASSERT_TRUE(proof.reseed);
    EXPECT_EQ(proof.reseed->ticket, ticket.ticket);
    EXPECT_EQ(proof.reseed->seed, ticket.seed);
    // At the title's start command: the first command of the run.
    ASSERT_FALSE(proof.commands.empty());
    EXPECT_EQ(proof.commands[0].pass, proof.reseed->pass);
    EXPECT_EQ(proof.commands[0].id, ui::kCmdStart);
    // The rules played another game than the clock's seed gives.
    EXPECT_NE(proof.hashes, parsed(botGame().proof).hashes);
    ReplayVerdict v = replayProof(played.proof);
    EXPECT_TRUE(v.verified) << v.reason << " at pass " << v.pass;
    EXPECT_EQ(v.score, played.bestScore);
    // What the server counts from the ticket's issue: the play time after the seed.
    EXPECT_EQ(playTimeBeforeReseed(proof), played.clockAtReseed);
    EXPECT_LT(playTimeBeforeReseed(proof), v.playTimeMs);

    struct Change {
        const char* what;
        std::function<void(Proof&)> change;
        const char* reason;
    } changes[] = {
        {"another seed", [](Proof& p) { p.reseed->seed += 1; }, "differs from the recorded"},
        {"no seed at all", [](Proof& p) { p.reseed.reset(); }, "differs from the recorded"},
        {"a pass where no game starts", [](Proof& p) { p.reseed->pass += 1; },
         "where no game starts"},
        {"another frame", [](Proof& p) { p.reseed->frame -= 1; }, "another number of frames"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        Proof changed = proof;
        c.change(changed);
        v = replayProof(writeProof(changed));
        EXPECT_FALSE(v.verified);
        EXPECT_NE(v.reason.find(c.reason), std::string::npos) << v.reason;
        EXPECT_GE(v.pass, proof.reseed->pass) << v.reason;
    }
}

// Into a list ordered by pass or frame.
template <typename List, typename Entry, typename Key>
void insertOrdered(List& list, const Entry& entry, Key key) {
    auto at = list.begin();
    while (at != list.end() && key(*at) < key(entry)) ++at;
    list.insert(at, entry);
}

struct Forgery {
    const char* what;
    std::function<void(Proof&)> change;
    const char* reason;                                  // a part of the refusal's reason
    std::uint32_t firstPass = 0, lastPass = 0xFFFFFFFF;  // where the refusal may be
};

class ForgedProof : public ::testing::TestWithParam<Forgery> {};

TEST_P(ForgedProof, IsRefusedAtTheFirstPassThatWentWrong) {
    const Forgery& forgery = GetParam();
    Proof proof = parsed(botGame().proof);
    forgery.change(proof);
    const ReplayVerdict v = replayProof(writeProof(proof));
    EXPECT_FALSE(v.verified);
    EXPECT_NE(v.reason.find(forgery.reason), std::string::npos) << v.reason;
    EXPECT_GE(v.pass, forgery.firstPass) << v.reason;
    EXPECT_LE(v.pass, forgery.lastPass) << v.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Replayer, ForgedProof,
    ::testing::Values(
        Forgery{"a higher claimed score", [](Proof& p) { p.bestScore += 1; }, "the proof claims"},
        Forgery{"another best pass", [](Proof& p) { p.bestPass -= 1; }, "the proof claims"},
        // The first hash is after pass 24.
        Forgery{"another seed", [](Proof& p) { p.seed += 1; }, "differs from the recorded", 24, 24},
        Forgery{"a changed key answer",
                [](Proof& p) {
                    // SPACE (the sixth read) let go for a stretch of the bot's play.
                    for (std::size_t i = p.keyRuns.size() / 3; i < p.keyRuns.size() / 2; ++i)
                        if (p.keyRuns[i].reads >= 6) p.keyRuns[i].answers &= ~0x20ull;
                },
                "differs from the recorded"},
        Forgery{"a frame sooner than the pacing",
                [](Proof& p) {
                    insertOrdered(p.clockSteps, Proof::ClockStep{100, 20},
                                  [](const Proof::ClockStep& s) { return s.frame; });
                },
                "sooner than the game's pacing", 95, 105},
        Forgery{"zero-time frames behind information dialogs",
                [](Proof& p) {
                    // An information dialog every other pass, each followed by a frame at once.
                    for (std::uint32_t pass = 200; pass < 260; pass += 2) {
                        insertOrdered(p.commands, Proof::Command{pass, ui::kCmdGameRules},
                                      [](const Proof::Command& c) { return c.pass; });
                        insertOrdered(p.clockSteps, Proof::ClockStep{pass + 1, 0},
                                      [](const Proof::ClockStep& s) { return s.frame; });
                    }
                },
                "dialog", 200, 260},
        Forgery{"an accepted registration never made",
                [](Proof& p) { p.registrations.push_back(300); }, "where none could be made", 300,
                300},
        Forgery{"another rules version", [](Proof& p) { p.rulesVersion += 1; }, "rules version"},
        Forgery{"a frame left out", [](Proof& p) { p.frames -= 1; }, "frames"}),
    [](const ::testing::TestParamInfo<Forgery>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')) name += *c;
        return name;
    });

}  // namespace
}  // namespace zavelle::replay
