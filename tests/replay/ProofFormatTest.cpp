// The proof's bytes: what is written reads back the same, and the reader refuses garbage,
// cut-off and damaged bytes and claims beyond its limits, each with a clear reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GoldenProofs.h"
#include "replay/ProofFormat.h"
#include "replay/Replayer.h"

namespace zavelle::replay {
namespace {

// Builds small proofs in memory, writes them to bytes, and checks what the reader makes of them,
// whole or spoiled. Most tests start from one valid sample, with or without a ticket, and break a
// single rule, so the refusal's text shows which check spoke. Where a deeper check is meant, the
// checksum must fit again after bytes are edited, or the damage itself would be refused first. The
// writer does not stop impossible values, which lets the tests hand them to the reader in
// well-formed bytes.
Proof sample() {
    Proof p;
    p.buildId = "test-build";
    p.seed = 0xDEADBEEF;
    p.passes = 60;
    p.frames = 59;
    p.bestScore = 123;
    p.bestPass = 41;
    // The runs must add up to the pass count: 10 + 5 + 1 + 44 = 60. Answers hold one bit for each
    // read, so 15 reads may use bits 0 to 14, and 0x7F01 reaches exactly bit 14.
    p.keyRuns = {{10, 8, 0x01}, {5, 8, 0x21}, {1, 0, 0}, {44, 15, 0x7F01}};
    p.clockSteps = {{0, 0}, {7, 41}, {30, 100000}};
    p.commands = {{3, 40028}, {4, 40032}, {50, 40002}};
    p.pauses = {{10, 1, 950}};
    p.registrations = {45};
    // Sixty passes call for exactly two hashes; the broken cases below try one and three.
    p.hashes = {1, 0xFFFFFFFF};
    return p;
}

// The same with a seed ticket (format version 2).
Proof ticketed() {
    Proof p = sample();
    // The pass and the frame both lie within the sample's 60 passes and 59 frames, so this proof
    // is valid until a test moves one of them.
    p.reseed = Proof::Reseed{"1767225600.NTQzMjE.c2ln-_", 12, 11, 54321};
    return p;
}

// The last four bytes again fit what comes before them.
void fixChecksum(std::vector<std::uint8_t>& bytes) {
    // The checksum covers everything but its own four bytes, stored lowest byte first. There must
    // be at least four bytes, or the unsigned subtraction wraps around.
    const std::uint32_t crc = crc32(std::span(bytes).first(bytes.size() - 4));
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

// An empty result means the proof was accepted, so callers compare with "" to demand a refusal. A
// refusal without a reason fails here as well.
std::string refusal(std::span<const std::uint8_t> bytes, const ProofLimits& limits = {}) {
    Proof out;
    std::string error;
    if (readProof(bytes, limits, out, error)) return "";
    EXPECT_FALSE(error.empty());
    return error;
}

TEST(ProofFormat, WritesAndReadsBackTheSame) {
    // One proof takes all the reads in turn, so anything left over from an earlier read would show
    // as a difference.
    Proof back;
    std::string error;
    for (const Proof& p : {sample(), ticketed()}) {
        const std::vector<std::uint8_t> bytes = writeProof(p);
        ASSERT_TRUE(readProof(bytes, {}, back, error)) << error;
        EXPECT_EQ(back, p);
        EXPECT_EQ(bytes[4], p.reseed ? 2 : 1) << "the format version";
    }
    // And the checked-in proof, byte for byte.
    ASSERT_TRUE(readProof(k_careful_bot_seed7, {}, back, error)) << error;
    const std::vector<std::uint8_t> again = writeProof(back);
    EXPECT_EQ(again, std::vector<std::uint8_t>(std::begin(k_careful_bot_seed7),
                                               std::end(k_careful_bot_seed7)));
}

TEST(ProofFormat, EveryCutOffProofIsRefused) {
    for (const Proof& p : {sample(), ticketed()}) {
        const std::vector<std::uint8_t> bytes = writeProof(p);
        // Starts at no bytes at all and stops one short of the whole proof, which would be
        // accepted.
        for (std::size_t n = 0; n < bytes.size(); ++n)
            EXPECT_NE(refusal(std::span(bytes).first(n)), "") << n << " bytes";
    }
}

TEST(ProofFormat, EveryChangedByteIsRefused) {
    for (const Proof& p : {sample(), ticketed()}) {
        const std::vector<std::uint8_t> bytes = writeProof(p);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::vector<std::uint8_t> changed = bytes;
            // Flipping one bit always changes the byte. The checksum is left as it was, and its
            // own four bytes get their turn too.
            changed[i] ^= 0x04;
            EXPECT_NE(refusal(changed), "") << "byte " << i;
        }
    }
}

// Whole bytes of a version this reader does not know, or a ticket section that cannot be.
TEST(ProofFormat, TicketSectionsAndVersionsItCannotHoldAreRefused) {
    std::vector<std::uint8_t> three = writeProof(ticketed());
    three[4] = 3;
    // Without this the refusal would be about the checksum and not the version.
    fixChecksum(three);
    EXPECT_NE(refusal(three).find("versions 1 and 2"), std::string::npos) << refusal(three);
    // A version 1 proof read as version 2: its key runs are no ticket.
    std::vector<std::uint8_t> claimed = writeProof(sample());
    claimed[4] = 2;
    fixChecksum(claimed);
    EXPECT_NE(refusal(claimed), "");

    struct Case {
        const char* what;
        void (*change)(Proof::Reseed&);
        const char* reason;
    } cases[] = {
        {"an empty ticket", [](Proof::Reseed& r) { r.ticket.clear(); }, "empty"},
        {"a blank in the ticket", [](Proof::Reseed& r) { r.ticket[3] = ' '; }, "not printable"},
        {"a control character", [](Proof::Reseed& r) { r.ticket[0] = '\n'; }, "not printable"},
        {"the seed after the last pass", [](Proof::Reseed& r) { r.pass = 60; }, "beyond"},
        {"the seed after the last frame", [](Proof::Reseed& r) { r.frame = 60; }, "beyond"},
    };
    for (const Case& c : cases) {
        Proof p = ticketed();
        // The ticketed proof always has a reseed, so it can be dereferenced here.
        c.change(*p.reseed);
        const std::string why = refusal(writeProof(p));
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    // The longest ticket reads back; the writer never writes a longer one.
    Proof longest = ticketed();
    longest.reseed->ticket.assign(kMaxTicketLength, 'x');
    Proof back;
    std::string error;
    EXPECT_TRUE(readProof(writeProof(longest), {}, back, error)) << error;
}

TEST(ProofFormat, GarbageIsNoProof) {
    const std::vector<std::uint8_t> text(200, 'x');
    EXPECT_NE(refusal(text).find("not a proof"), std::string::npos);
    EXPECT_EQ(proofFormatVersion(text), 0);
    // The right opening bytes and a known version are not enough: five bytes are too short to be
    // given a version.
    EXPECT_EQ(proofFormatVersion(std::vector<std::uint8_t>{'Z', 'V', 'P', 'F', 2}), 0);
    EXPECT_EQ(proofFormatVersion(writeProof(sample())), kFormatVersion);
    EXPECT_EQ(proofFormatVersion(writeProof(ticketed())), kTicketFormatVersion);
    // Four opening bytes, the version, one byte more and room for a checksum. Once the checksum
    // fits, the reader gets as far as finding the contents missing.
    std::vector<std::uint8_t> magicOnly = {'Z', 'V', 'P', 'F', 1, 0, 0, 0, 0, 0};
    EXPECT_NE(refusal(magicOnly), "");
    fixChecksum(magicOnly);
    EXPECT_NE(refusal(magicOnly).find("cut off"), std::string::npos) << refusal(magicOnly);
}

struct Broken {
    const char* what;
    void (*change)(Proof&);
    // Only a part of the refusal's text, so the rest of the wording may change.
    const char* reason;
};

class BrokenProof : public ::testing::TestWithParam<Broken> {};

// Whole, undamaged bytes that claim what a proof cannot hold.
TEST_P(BrokenProof, IsRefused) {
    Proof p = sample();
    GetParam().change(p);
    const std::string why = refusal(writeProof(p));
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(
    ProofFormat, BrokenProof,
    ::testing::Values(
        Broken{"runs short of the passes", [](Proof& p) { p.passes += 1; }, "fewer passes"},
        Broken{"runs beyond the passes", [](Proof& p) { p.keyRuns[0].passes += 1; }, "more passes"},
        Broken{"an empty run",
               [](Proof& p) {
                   // A run of no passes leaves the sum at 60, so only the rule against empty runs
                   // is broken.
                   p.keyRuns.push_back({0, 0, 0});
               },
               "no pass"},
        Broken{"too many reads", [](Proof& p) { p.keyRuns[2].reads = 65; }, "64 key reads"},
        Broken{"answers beyond the reads", [](Proof& p) { p.keyRuns[3].answers |= 0x8000; },
               "beyond its reads"},
        Broken{"more frames than passes allow", [](Proof& p) { p.frames = 121; }, "frames"},
        Broken{"a step beyond the frames",
               [](Proof& p) {
                   // The 59 frames count from 0, so 58 is the last one.
                   p.clockSteps.push_back({59, 1});
               },
               "beyond the proof's end"},
        Broken{"a command beyond the passes",
               [](Proof& p) {
                   p.commands.push_back({60, 1});
               },
               "beyond the proof's end"},
        Broken{"a pause beyond the passes",
               [](Proof& p) {
                   // It starts inside the proof, but 58 + 5 = 63 runs past the 60 passes.
                   p.pauses.push_back({58, 5, 0});
               },
               "beyond the proof's end"},
        Broken{"a missing hash", [](Proof& p) { p.hashes.pop_back(); }, "state hashes"},
        Broken{"a hash too many", [](Proof& p) { p.hashes.push_back(0); }, "state hashes"},
        Broken{"the best outside", [](Proof& p) { p.bestPass = 60; }, "best pass"},
        Broken{"a build id that is not text", [](Proof& p) { p.buildId = "a\nb"; },
               "not printable"}),
    [](const ::testing::TestParamInfo<Broken>& info) {
        // Test names may hold no blanks, so only letters are kept: "an empty run" becomes
        // "anemptyrun". Descriptions must still differ once the rest is dropped.
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')) name += *c;
        return name;
    });

// A claim beyond the limits is refused before anything is played: a billion passes in a
// few bytes, a proof larger than allowed, and a count that the bytes cannot hold.
TEST(ProofFormat, ClaimsBeyondTheLimitsAreRefusedUnplayed) {
    Proof huge = sample();
    huge.passes = 1'000'000'000;
    // Keeps the runs' sum equal to the claim: 16 + 44 + 999999940 = 1000000000. The hashes still
    // number two, so the limit has to be checked before they are counted.
    huge.keyRuns.back().passes += huge.passes - 60;
    std::string why = refusal(writeProof(huge));
    EXPECT_NE(why.find("more than the limit of 30000000"), std::string::npos) << why;

    const std::vector<std::uint8_t> bytes = writeProof(sample());
    // Allows one byte less than the proof has, with passes to spare.
    why = refusal(bytes, {30'000'000, bytes.size() - 1});
    EXPECT_NE(why.find("more than the limit"), std::string::npos) << why;
    const ReplayVerdict v = replayProof(bytes, {50, 4u << 20});
    EXPECT_FALSE(v.verified);
    EXPECT_NE(v.reason.find("60 passes, more than the limit of 50"), std::string::npos) << v.reason;

    // The key-run count says four thousand million; the bytes hold a few.
    std::vector<std::uint8_t> liar = writeProof(Proof{});
    // Each empty list is a single zero byte, its count, and the key runs come first, ten bytes
    // before the end.
    const std::size_t runsAt = liar.size() - 4 - 6;  // six empty lists, then the checksum
    liar[runsAt] = 0xFF;
    // Each byte carries seven bits of the count, and its top bit says that another follows: four
    // times 0xFF and then 0x0F make 4294967295. The insertion moves the checksum along, so it can
    // be refitted only afterwards.
    liar.insert(liar.begin() + static_cast<long>(runsAt) + 1, {0xFF, 0xFF, 0xFF, 0x0F});
    fixChecksum(liar);
    why = refusal(liar);
    EXPECT_NE(why.find("more entries than its bytes hold"), std::string::npos) << why;
}

}  // namespace
}  // namespace zavelle::replay
