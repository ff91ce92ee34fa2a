#pragma once
// The game's own random numbers: the classic C runtime's linear congruential generator
// (results 0 to 32767), so that a seed plays the same game on every platform.
#include <cstdint>

namespace zavelle::engine {

class Random {
  public:
    static constexpr std::int32_t kMax = 0x7FFF;

    explicit Random(std::uint32_t seed = 1) : state_(seed) {}
    void seed(std::uint32_t seed) { state_ = seed; }

    // The next number, 0 to kMax.
    std::int32_t next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<std::int32_t>((state_ >> 16) & 0x7FFF);
    }

  private:
    std::uint32_t state_;
};

}  // namespace zavelle::engine
