/*
 * Draws repeatable GUID bytes from a stepped seed and advances a calendar clock by counting reads.
 */
#include "platform/headless/FixedSystemInfo.h"

namespace zavelle::platform::headless {

bool FixedSystemInfo::randomGuid(std::array<std::uint8_t, 16>& out) {
    if (!randomAvailable) return false;
    for (auto& byte : out) {
        guidSeed = guidSeed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(guidSeed >> 24);
    }
    return true;
}

std::time_t FixedSystemInfo::wallSeconds() {
    // With readsPerSecond 3, every third read steps the second; 0 steps on every read.
    if (readsPerSecond == 0 || ++reads_ >= readsPerSecond) {
        reads_ = 0;
        ++seconds_;
    }
    return seconds_;
}

}  // namespace zavelle::platform::headless
