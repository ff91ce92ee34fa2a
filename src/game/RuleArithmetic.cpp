#include "game/RuleArithmetic.h"

#include <algorithm>
#include <bit>

#include "game/Tables.h"

namespace zavelle::game {

namespace {

int bitLength(std::uint64_t x) { return static_cast<int>(std::bit_width(x)); }

// x / d to the nearest whole number, a tie to the even one (the rounding of a double).
std::uint64_t roundedDiv(std::uint64_t x, std::uint64_t d) {
    std::uint64_t q = x / d;
    const std::uint64_t r = x % d;
    if (2 * r > d || (2 * r == d && (q & 1) != 0)) ++q;
    return q;
}

}  // namespace

std::int32_t drinkLeftAfterSip(std::int32_t served, std::int32_t day, std::int32_t guests) {
    const std::int64_t n = static_cast<std::int64_t>(day) + 10;
    const std::int64_t exact = 3 * n * guests;  // (day + 10) / 10 x 30 x guests
    if (served <= exact) return 0;
    // From here served > exact, so n is below 1100 and guests at most 3: every product below
    // fits in 64 bits. The double (day + 10) / 10.0 is m x 2^-s with a mantissa m of 53 bits.
    // s is the least shift that brings n to 10 x 2^52 or above, a number of 56 bits: every
    // shift that leaves n shorter falls short, so the search starts at the first that does not.
    int s = std::max(0, 56 - bitLength(static_cast<std::uint64_t>(n)));
    while ((static_cast<std::uint64_t>(n) << s) < (10ull << 52)) ++s;
    std::uint64_t m = roundedDiv(static_cast<std::uint64_t>(n) << s, 10);
    if (m == (1ull << 53)) {
        m >>= 1;
        --s;
    }
    // Times 30 x guests, rounded to 53 bits: the rate is t x 2^(k - s).
    std::uint64_t t = m * static_cast<std::uint64_t>(30 * guests);
    int k = bitLength(t) - 53;
    if (k > 0)
        t = roundedDiv(t, 1ull << k);
    else
        k = 0;
    const std::int32_t left = served - static_cast<std::int32_t>(exact);
    // The rate's excess over the exact value, in units of 2^(k - s).
    const std::int64_t excess =
        static_cast<std::int64_t>(t) - static_cast<std::int64_t>(static_cast<std::uint64_t>(exact)
                                                                 << (s - k));
    if (excess <= 0) return left;  // served - rate rounds to `left` or just above it
    // served - rate falls below `left` when the excess is more than half the spacing of the
    // doubles just below `left`, 2^(bitLength(left - 1) - 53); the cut then takes one more.
    const int x = bitLength(static_cast<std::uint64_t>(left - 1)) - 54 + s - k;
    const bool below = x < 0 || excess > (std::int64_t{1} << x);
    return below ? left - 1 : left;
}

std::int32_t tableMeterGap(std::int32_t served, std::int32_t freeSeats) {
    const std::int64_t rest =
        static_cast<std::int64_t>(kMeterLength) * kMeterLength -
        static_cast<std::int64_t>(served) * freeSeats;
    return rest > 0 ? static_cast<std::int32_t>(rest / kMeterLength) : -1;
}

}  // namespace zavelle::game
