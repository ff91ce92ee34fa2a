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

    void set(std::int32_t value);
    std::int32_t get() const;
    void add(std::int32_t delta);
    // The storage becomes `words` (two words), which first receive the current stored form.
    void moveStorage(std::int32_t* words);
    const std::int32_t* storage() const { return words_; }

  private:
    std::int32_t decode() const;  // checks the cell; raises the flag when damaged
    void encode(std::int32_t value);

    std::int32_t own_[2];
    std::int32_t* words_;
    std::uint32_t valueKey_;
    std::uint32_t checkKey_;
};

}  // namespace zavelle::engine
