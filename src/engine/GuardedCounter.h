#pragma once
// A signed 32-bit counter kept in a two-word form that never holds the plain value and in
// which any change made outside these operations is caught at the next read or write.
#include <cstdint>

namespace zavelle::engine {

// The tamper flag in force: false at start-up, raised when a damaged counter is used. A shell
// owns one and puts it in force while it runs; until then the process has one of its own.
bool tamperDetected();
void raiseTamperFlag();
void resetTamperFlag();  // for tests and a new session
// `flag` is the one in force from now on; null: the process's own.
void putTamperFlagInForce(bool* flag);
const bool* tamperFlagInForce();

class GuardedCounter {
  public:
    GuardedCounter();  // value 0
    GuardedCounter(const GuardedCounter&) = delete;
    GuardedCounter& operator=(const GuardedCounter&) = delete;

    // Inline: the rules read and write their counters several times a frame.
    void set(std::int32_t value) {
        decode();
        encode(value);
    }
    std::int32_t get() const { return decode(); }
    void add(std::int32_t delta) {
        const std::int32_t value = decode();
        encode(static_cast<std::int32_t>(static_cast<std::uint32_t>(value) +
                                         static_cast<std::uint32_t>(delta)));
    }
    // The storage becomes `words` (two words), which first receive the current stored form.
    void moveStorage(std::int32_t* words);
    const std::int32_t* storage() const { return words_; }

  private:
    // A bijection of 32-bit words, so that any change of the value changes the check word.
    // One multiplication: the rules go through it several times a frame.
    static std::uint32_t mix(std::uint32_t x) {
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        return x;
    }
    // Checks the cell; raises the flag when damaged.
    std::int32_t decode() const {
        const std::uint32_t v = static_cast<std::uint32_t>(words_[0]) ^ valueKey_;
        if (mix(v ^ checkKey_) != static_cast<std::uint32_t>(words_[1])) raiseTamperFlag();
        return static_cast<std::int32_t>(v);
    }
    void encode(std::int32_t value) {
        const auto v = static_cast<std::uint32_t>(value);
        const std::uint32_t check = mix(v ^ checkKey_);
        if (check == v) {
            newCheckKey(v);
            return;
        }
        words_[0] = static_cast<std::int32_t>(v ^ valueKey_);
        words_[1] = static_cast<std::int32_t>(check);
    }
    // The check word must not show the value either: its key changes until it does not.
    void newCheckKey(std::uint32_t value);

    std::int32_t own_[2];
    std::int32_t* words_;
    std::uint32_t valueKey_;
    std::uint32_t checkKey_;
};

}  // namespace zavelle::engine
