/*
 * Keeps a counter as two words: the value XORed with one key, and a mixed check of the value under
 * another. Each counter draws its keys at construction, and a mismatch found on decoding raises
 * the one flag that tamperFlag points to.
 */
#include "engine/GuardedCounter.h"

#include <cstdint>

namespace zavelle::engine {

namespace {

bool processTamperFlag = false;
bool* tamperFlag = &processTamperFlag;

std::uint64_t splitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint64_t nextKeySeed() {
    static std::uint64_t sequence = 0;
    return splitMix(++sequence ^ reinterpret_cast<std::uintptr_t>(&sequence));
}

}  // namespace

bool tamperDetected() { return *tamperFlag; }
void raiseTamperFlag() { *tamperFlag = true; }
void resetTamperFlag() { *tamperFlag = false; }
void putTamperFlagInForce(bool* flag) { tamperFlag = flag ? flag : &processTamperFlag; }
const bool* tamperFlagInForce() { return tamperFlag; }

GuardedCounter::GuardedCounter() : own_{0, 0}, words_(own_) {
    const std::uint64_t seed = nextKeySeed();
    valueKey_ = static_cast<std::uint32_t>(seed) | 1u;  // non-zero: word 0 never equals the value
    checkKey_ = static_cast<std::uint32_t>(seed >> 32);
    // Not set(), which decodes first and would judge the still zeroed words against the new keys.
    encode(0);
}

void GuardedCounter::newCheckKey(std::uint32_t v) {
    std::uint32_t check = mix(v ^ checkKey_);
    while (check == v) {
        checkKey_ = static_cast<std::uint32_t>(splitMix(checkKey_));
        check = mix(v ^ checkKey_);
    }
    words_[0] = static_cast<std::int32_t>(v ^ valueKey_);
    words_[1] = static_cast<std::int32_t>(check);
}

void GuardedCounter::moveStorage(std::int32_t* words) {
    if (!words || words == words_) return;
    // The keys stay behind in the object, so the copied words decode as before, damage included.
    words[0] = words_[0];
    words[1] = words_[1];
    words_ = words;
}

}  // namespace zavelle::engine
