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

    // As `count` calls of next() whose numbers are not wanted, in log2(count) steps: the
    // generator's step composed with itself by squaring.
    void discard(std::uint32_t count) {
        std::uint32_t mul = 214013u, add = 2531011u;
        std::uint32_t totalMul = 1, totalAdd = 0;
        for (; count != 0; count >>= 1) {
            if (count & 1) {
                totalMul *= mul;
                totalAdd = totalAdd * mul + add;
            }
            add = (mul + 1) * add;
            mul *= mul;
        }
        state_ = totalMul * state_ + totalAdd;
    }

  private:
    std::uint32_t state_;
};

}  // namespace zavelle::engine
