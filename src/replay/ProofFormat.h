#pragma once
// The proof of a score: what the rules consumed from the program's start (the answers of
// every key read, the clock of every frame, the commands, the minimized spells, the accepted
// registrations), the seed, a state hash every kHashInterval passes and the claimed best.
// docs/proof-format.md describes the bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zavelle::replay {

// Version 1: no ticket; version 2: the same with the seed ticket's section after the header.
inline constexpr std::uint16_t kFormatVersion = 1;
inline constexpr std::uint16_t kTicketFormatVersion = 2;
inline constexpr std::size_t kMaxTicketLength = 200;
// Raised whenever a rule changes what it does with the same input.
inline constexpr std::uint16_t kRulesVersion = 1;
inline constexpr std::uint32_t kHashInterval = 25;
inline constexpr std::uint32_t kUsualStepMs = 40;
inline constexpr std::size_t kMaxBuildIdLength = 64;
inline constexpr std::uint32_t kMaxKeyReadsPerPass = 64;

// This build's name in a proof: the version and the system it was built for.
const char* buildId();

struct Proof {
    // A run of passes that read the same keys with the same answers: `reads` answers, the
    // first in bit 0 of `answers`.
    struct KeyRun {
        std::uint32_t passes = 0;
        std::uint8_t reads = 0;
        std::uint64_t answers = 0;
        bool operator==(const KeyRun&) const = default;
    };
    // A frame whose clock step (from the frame before, or from the seed) is not 40 ms.
    struct ClockStep {
        std::uint32_t frame = 0;
        std::uint32_t stepMs = 0;
        bool operator==(const ClockStep&) const = default;
    };
    // A command that reached the game's dispatch in that pass.
    struct Command {
        std::uint32_t pass = 0;
        std::uint16_t id = 0;
        bool operator==(const Command&) const = default;
    };
    // Passes that found the window minimized; the pass after them resumes and skips
    // `skippedMs` of the day's clock.
    struct Pause {
        std::uint32_t firstPass = 0;
        std::uint32_t passes = 0;
        std::uint32_t skippedMs = 0;
        bool operator==(const Pause&) const = default;
    };

    // The score server's seed ticket, applied at a game's start: the game's random numbers
    // start again from `seed` at the command of pass `pass`, after `frame` frames.
    struct Reseed {
        std::string ticket;  // printable ASCII, 1 to kMaxTicketLength characters
        std::uint32_t pass = 0;
        std::uint32_t frame = 0;
        std::uint32_t seed = 0;
        bool operator==(const Reseed&) const = default;
    };

    std::uint16_t rulesVersion = kRulesVersion;
    std::string buildId;
    std::uint32_t seed = 0;    // the clock at the game's construction
    std::uint32_t passes = 0;  // main-loop passes begun; a registration cuts the last one short
    std::uint32_t frames = 0;  // game frames (Stage ticks) run
    std::int32_t bestScore = 0;
    std::uint32_t bestPass = 0;
    std::vector<KeyRun> keyRuns;
    std::vector<ClockStep> clockSteps;
    std::vector<Command> commands;
    std::vector<Pause> pauses;
    std::vector<std::uint32_t> registrations;  // passes whose registration the server took
    std::vector<std::uint32_t> hashes;         // after passes 25, 50, ... (pass index 24, 49, ...)
    std::optional<Reseed> reseed;              // a ticketed proof (format version 2)

    bool operator==(const Proof&) const = default;
};

struct ProofLimits {
    std::uint32_t maxPasses = 30'000'000;
    std::size_t maxBytes = 4u << 20;
};

std::vector<std::uint8_t> writeProof(const Proof& proof);

// False, with `error` in plain English, for anything that is not a whole, undamaged proof
// within the limits; `out` is then unspecified.
bool readProof(std::span<const std::uint8_t> bytes, const ProofLimits& limits, Proof& out,
               std::string& error);

// The format version a proof's first bytes name, read without the rest (0: these are not a
// proof's first bytes). Only a proof of `kTicketFormatVersion` can carry a ticket's seed.
std::uint16_t proofFormatVersion(std::span<const std::uint8_t> bytes);

// The hash a proof keeps for a pass: the game's state hash with the best score of the run.
std::uint32_t passHash(std::uint32_t gameHash, std::int32_t bestScore);

// The play time (what the replayer counts: the clock steps of the frames played, less the
// minimized time skipped) before a ticket's seed was applied; 0 without one.
std::uint64_t playTimeBeforeReseed(const Proof& proof);

// CRC-32 (the zlib polynomial), as the proof's last four bytes carry it.
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

}  // namespace zavelle::replay
