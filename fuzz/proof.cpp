// Fuzz target: bytes as a proof of a score. The checksum is put right first, so that the
// reader's every section is reached; what it takes writes back to a proof that reads the
// same, and a short one is replayed: a refusal or a verdict, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "replay/ProofFormat.h"
#include "replay/Replayer.h"

using namespace zavelle::replay;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (bytes.size() >= 8) {
        const std::uint32_t crc = crc32(std::span(bytes).first(bytes.size() - 4));
        for (int i = 0; i < 4; ++i)
            bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    const ProofLimits limits{20'000, 1u << 16};
    Proof proof;
    std::string error;
    if (!readProof(bytes, limits, proof, error)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    if (!error.empty()) __builtin_trap();
    if (proof.passes > limits.maxPasses || proof.frames > 2ull * proof.passes) __builtin_trap();
    Proof again;
    if (!readProof(writeProof(proof), limits, again, error) || !(again == proof)) __builtin_trap();

    const ReplayVerdict v = replayProof(bytes, {limits.maxPasses, limits.maxBytes});
    if (v.verified != v.reason.empty()) __builtin_trap();
    if (v.passes > proof.passes) __builtin_trap();
    return 0;
}
