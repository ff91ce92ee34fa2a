#include "replay/Replayer.h"

namespace zavelle::replay {

ReplayVerdict replayProof(std::span<const std::uint8_t> proof, const ReplayLimits& limits) {
    ReplayVerdict verdict;
    if (proof.size() > limits.maxProofBytes) {
        verdict.reason = "the proof is larger than the limit";
        return verdict;
    }
    verdict.reason = "this build cannot replay proofs yet";
    return verdict;
}

}  // namespace zavelle::replay
