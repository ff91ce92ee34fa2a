// Proofs replayed in capped worker processes: the caps hold against a worker that spins,
// hoards memory, sleeps or answers nonsense; and a replay's verdict judged against its
// registration.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedGames.h"
#include "proof/ProofJudge.h"
#include "proof/ReplayWorkers.h"
#include "replay/ProofFormat.h"

namespace zavelle::server {
namespace {

// A worker that waits for the proof (so the caps are in force), then misbehaves.
ReplayProgram hostile(const std::string& behaviour) {
    std::string script =
        "import os, sys, time\n"
        "os.read(3, 8)\n"
        "how = '" +
        behaviour +
        "'\n"
        "if how == 'spin':\n"
        "    while True: pass\n"
        "if how == 'sleep':\n"
        "    time.sleep(60)\n"
        "if how == 'hog':\n"
        "    try:\n"
        "        block = bytearray(1 << 30)\n"
        "        block[::4096] = b'x' * len(block[::4096])\n"
        "        os.write(3, b'{}\\n')\n"
        "    except MemoryError:\n"
        "        os.write(3, b'{\"capped\":\"memory\"}\\n')\n"
        "if how == 'nonsense':\n"
        "    os.write(3, b'verified, trust me\\n')\n";
    return {"/usr/bin/python3", {"-c", script}};
}

ReplayCaps smallCaps() {
    ReplayCaps caps;
    caps.cpuMilliseconds = 500;
    caps.memoryBytes = 256u << 20;
    caps.waitMilliseconds = 200;
    return caps;
}

const std::vector<std::uint8_t> kSomeProof = {'Z', 'V', 'P', 1, 2, 3};

TEST(ReplayWorkersTest, CapsHoldAgainstAHostileWorker) {
    struct Case {
        const char* behaviour;
        ReplayOutcome outcome;
        const char* why;
    } cases[] = {
        {"spin", ReplayOutcome::Capped, "processor time cap"},
        {"sleep", ReplayOutcome::Capped, "time limit"},
        {"nonsense", ReplayOutcome::Failed, "gave no verdict"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ReplayWorkers workers(hostile(c.behaviour), smallCaps(), 1);
        ReplayRun run = workers.replay(kSomeProof);
        EXPECT_EQ(run.outcome, c.outcome) << run.why;
        EXPECT_NE(run.why.find(c.why), std::string::npos) << run.why;
        EXPECT_LT(run.peakKiB, 256 * 1024);
        if (std::string(c.behaviour) == "spin") {
            // Stopped at the kernel's cap (whole seconds): one second, not the minute it asks.
            EXPECT_GE(run.cpuMicroseconds, 500'000);
            EXPECT_LT(run.cpuMicroseconds, 3'000'000);
        }
    }
}

TEST(ReplayWorkersTest, MemoryStopsAtTheCap) {
    if (!ReplayWorkers::capsMemory())
        GTEST_SKIP() << "the address-space cap is not set under AddressSanitizer";
    ReplayWorkers workers(hostile("hog"), smallCaps(), 1);
    ReplayRun run = workers.replay(kSomeProof);
    EXPECT_EQ(run.outcome, ReplayOutcome::Capped) << run.why;
    EXPECT_NE(run.why.find("memory cap of 256 MiB"), std::string::npos) << run.why;
    EXPECT_LT(run.peakKiB, 256 * 1024);
}

TEST(ReplayWorkersTest, OneSlotBusyAnswersTheNextBusy) {
    ReplayWorkers workers(hostile("sleep"), smallCaps(), 1);
    auto first = std::async(std::launch::async, [&] { return workers.replay(kSomeProof); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ReplayRun second = workers.replay(kSomeProof);
    EXPECT_EQ(second.outcome, ReplayOutcome::Busy);
    EXPECT_EQ(first.get().outcome, ReplayOutcome::Capped);
}

TEST(ReplayWorkersTest, AWorkerThatCannotStartIsAFailure) {
    ReplayWorkers workers({"/nonexistent/zavelle-server", {"replay-worker"}}, smallCaps(), 1);
    ReplayRun run = workers.replay(kSomeProof);
    EXPECT_EQ(run.outcome, ReplayOutcome::Failed);
    EXPECT_NE(run.why.find("cannot start"), std::string::npos) << run.why;
}

TEST(ReplayWorkersTest, TheServersWorkersRefuseGarbageAndVerifyTheGoldenGame) {
    std::ifstream file(ZAVELLE_GOLDEN_PROOF, std::ios::binary);
    std::vector<std::uint8_t> golden((std::istreambuf_iterator<char>(file)), {});
    ASSERT_FALSE(golden.empty());
    ReplayCaps caps = smallCaps();
    caps.limits.maxProofBytes = 8192;
    ReplayWorkers workers({ZAVELLE_SERVER_PROGRAM, {"replay-worker"}}, caps, 1);
    // One worker in turn: kept after a refusal, replaced after an oversized proof (whose
    // bytes it does not read).
    // A proof that claims a billion passes: refused from its header, not played.
    replay::Proof billion;
    std::string error;
    ASSERT_TRUE(replay::readProof(golden, {}, billion, error)) << error;
    billion.passes = 1'000'000'000;
    struct Case {
        std::vector<std::uint8_t> proof;
        bool verified;
    } cases[] = {{{}, false},
                 {kSomeProof, false},
                 {golden, true},
                 {std::vector<std::uint8_t>(9000, 0xFF), false},
                 {replay::writeProof(billion), false},
                 {golden, true}};
    for (const Case& c : cases) {
        ReplayRun run = workers.replay(c.proof);
        ASSERT_EQ(run.outcome, ReplayOutcome::Replayed) << run.why;
        EXPECT_EQ(run.verdict.verified, c.verified) << run.verdict.reason;
        EXPECT_EQ(run.verdict.reason.empty(), c.verified) << run.verdict.reason;
        EXPECT_GT(run.peakKiB, 0);
        EXPECT_LT(run.peakKiB, 64 * 1024);
        if (c.verified) {
            EXPECT_EQ(run.verdict.score, 3190);
        }
    }
}

// Crafted to cost the most: the reader's limit of passes in one key run has no room for its
// state hashes in a proof of any size the reader takes, so it is refused from its bytes; the
// largest proof the reader takes, an idle title of some 26 million passes with every hash
// right, replays until the processor time cap. Neither goes past the caps.
TEST(ReplayWorkersTest, CraftedProofsCostAtMostTheCaps) {
    ReplayCaps caps = smallCaps();
    caps.cpuMilliseconds = 300;
    const std::vector<std::uint8_t> tiny = test::idleBomb(caps.limits.maxProofBytes, 30'000'000, false);
    const std::vector<std::uint8_t> largest = test::idleBomb(caps.limits.maxProofBytes);
    ASSERT_FALSE(tiny.empty());
    ASSERT_LT(tiny.size(), 200u);
    ASSERT_LE(largest.size(), caps.limits.maxProofBytes);
    ASSERT_GT(largest.size(), caps.limits.maxProofBytes - 256);
    replay::Proof read;
    std::string error;
    ASSERT_TRUE(replay::readProof(largest, {}, read, error)) << error;
    EXPECT_GT(read.passes, 26'000'000u);
    ReplayWorkers workers({ZAVELLE_SERVER_PROGRAM, {"replay-worker"}}, caps, 1);

    ReplayRun run = workers.replay(tiny);
    ASSERT_EQ(run.outcome, ReplayOutcome::Replayed) << run.why;
    EXPECT_FALSE(run.verdict.verified);
    EXPECT_NE(run.verdict.reason.find("hashes"), std::string::npos) << run.verdict.reason;
    EXPECT_LT(run.cpuMicroseconds, 300'000);

    run = workers.replay(largest);
    EXPECT_EQ(run.outcome, ReplayOutcome::Capped) << run.verdict.reason;
    EXPECT_NE(run.why.find("processor time cap of 300 ms"), std::string::npos) << run.why;
    // Stopped by the worker's own timer (the kernel's whole seconds are the backstop). The
    // timer and the count the server reads after it keep processor time in the kernel's
    // ticks, so the count may stop a tick or so short of the cap.
    EXPECT_GE(run.cpuMicroseconds, 250'000);
    EXPECT_LT(run.cpuMicroseconds, 1'100'000);
    // Under the address sanitizer (no memory cap there) its shadow memory comes on top.
    EXPECT_LT(run.peakKiB, (ReplayWorkers::capsMemory() ? 64 : 256) * 1024);
    // A fresh worker answers the next proof.
    run = workers.replay(tiny);
    EXPECT_EQ(run.outcome, ReplayOutcome::Replayed) << run.why;
}

// The judgement of a replay against the registration it proves.
TEST(ProofJudgeTest, TheRegistrationMustBeWhatTheReplayShows) {
    ProofSubject subject;
    subject.score = 1200;
    subject.totalPlayTimeMs = 600'000;
    auto replayed = [] {
        ReplayRun run;
        run.outcome = ReplayOutcome::Replayed;
        run.verdict.verified = true;
        run.verdict.score = 1200;
        run.verdict.claimedScore = 1200;
        run.verdict.bestPass = 9000;
        run.verdict.claimedBestPass = 9000;
        run.verdict.passes = 12000;
        run.verdict.playTimeMs = 480'000;
        run.verdict.maxKeyEventsPerSecond = 8;
        run.verdict.days = 4;
        return run;
    };
    struct Case {
        const char* name;
        std::function<void(ReplayRun&, ProofSubject&)> change;
        std::int64_t mostDays;
        ReplayState state;
        std::string reason;  // a part of it
        std::string flag;    // a part of it
        std::int64_t pass;
    };
    Case cases[] = {
        {"honest", [](ReplayRun&, ProofSubject&) {}, 5, ReplayState::Verified, "", "", 9000},
        {"hash differs",
         [](ReplayRun& r, ProofSubject&) {
             r.verdict.verified = false;
             r.verdict.reason = "state hash differs";
             r.verdict.pass = 2025;
         },
         5, ReplayState::Refused, "state hash differs", "", 2025},
        {"score above the replay's", [](ReplayRun&, ProofSubject& s) { s.score = 1500; }, 5,
         ReplayState::Refused, "registered score 1500 is not the replay's 1200", "", 9000},
        {"best at another pass",
         [](ReplayRun& r, ProofSubject&) { r.verdict.claimedBestPass = 100; }, 5,
         ReplayState::Refused, "not at the claimed 100", "", 9000},
        {"longer than the program ran",
         [](ReplayRun&, ProofSubject& s) { s.totalPlayTimeMs = 60'000; }, 5, ReplayState::Refused,
         "longer than the program ran", "", 12000},
        {"a build that counts no play time",
         [](ReplayRun&, ProofSubject& s) { s.totalPlayTimeMs = 0; }, 5, ReplayState::Verified, "",
         "", 9000},
        {"play time not a number", [](ReplayRun&, ProofSubject& s) { s.totalPlayTimeMs = -1; }, 5,
         ReplayState::Refused, "not a number", "", 0},
        {"capped",
         [](ReplayRun& r, ProofSubject&) {
             r.outcome = ReplayOutcome::Capped;
             r.why = "the replay went past its processor time cap of 2000 ms";
         },
         5, ReplayState::Refused, "processor time cap", "", 0},
        {"keys faster than a hand",
         [](ReplayRun& r, ProofSubject&) { r.verdict.maxKeyEventsPerSecond = 90; }, 5,
         ReplayState::Verified, "", "90 key events in one second", 9000},
        {"days far beyond the most seen", [](ReplayRun& r, ProofSubject&) { r.verdict.days = 40; },
         5, ReplayState::Verified, "", "40 days, far beyond the most seen (5)", 9000},
        {"dialogs closed at once",
         [](ReplayRun& r, ProofSubject&) { r.verdict.quickDialogFrames = 3; }, 5,
         ReplayState::Verified, "", "3 frames sooner than 40 ms after a dialog", 9000},
        {"the first game seen", [](ReplayRun& r, ProofSubject&) { r.verdict.days = 40; }, 0,
         ReplayState::Verified, "", "", 9000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplayRun run = replayed();
        ProofSubject s = subject;
        c.change(run, s);
        ReplayRecord record = judgeProof(s, run, ProofRules{}, c.mostDays);
        EXPECT_EQ(record.state, c.state);
        if (c.reason.empty())
            EXPECT_EQ(record.reason, "");
        else
            EXPECT_NE(record.reason.find(c.reason), std::string::npos) << record.reason;
        if (c.flag.empty())
            EXPECT_EQ(record.flag, "");
        else
            EXPECT_NE(record.flag.find(c.flag), std::string::npos) << record.flag;
        EXPECT_EQ(record.pass, c.pass);
    }
}

}  // namespace
}  // namespace zavelle::server
