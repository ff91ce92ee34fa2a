#pragma once
// Replays a proof of a score with the game's own rules, without drawing and without any
// call to the operating system, and says whether it reproduces the recorded game.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace zavelle::replay {

struct ReplayLimits {
    std::uint32_t maxPasses = 30'000'000;
    std::size_t maxProofBytes = 4u << 20;
};

struct ReplayVerdict {
    bool verified = false;
    std::string reason;          // empty when verified; else what failed, in plain English
    std::uint32_t pass = 0;      // the first pass whose hash differs, or where it failed
    std::int32_t score = 0;      // the replay's own best score
    std::uint32_t bestPass = 0;  // the pass at which the replay reached it
    std::uint32_t passes = 0;    // passes replayed
    std::uint32_t seed = 0;
    std::uint64_t playTimeMs = 0;  // sum of the clock steps of the passes played
    std::uint32_t keyEvents = 0;   // key-state changes
    std::uint32_t maxKeyEventsPerSecond = 0;
    std::uint32_t shows = 0, days = 0;
    std::uint16_t rulesVersion = 0;
    std::string buildId;
    // Frames that came sooner than 40 ms after a dialog the player opened (information,
    // registration, sending the game): none on the desktop, where a person closes the
    // dialog; the simulator's scripted dialogs take no time.
    std::uint32_t quickDialogFrames = 0;
    // The proof's own claim, as recorded.
    std::int32_t claimedScore = 0;
    std::uint32_t claimedBestPass = 0;
};

ReplayVerdict replayProof(std::span<const std::uint8_t> proof, const ReplayLimits& limits = {});

}  // namespace zavelle::replay
