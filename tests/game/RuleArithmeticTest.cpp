// The integer forms of the two rules once worked out in floating point give exactly the
// numbers of the floating-point forms, over every input the game can reach.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "game/RuleArithmetic.h"
#include "game/Tables.h"

namespace zavelle::game {
namespace {

std::int32_t drinkLeftByDouble(std::int32_t served, std::int32_t day, std::int32_t guests) {
    const double rate = static_cast<double>(day + 10) / 10.0 * (30.0 * guests);
    std::int32_t left = static_cast<std::int32_t>(static_cast<double>(served) - rate);
    return left < 0 ? 0 : left;
}

std::int32_t meterGapByFloat(std::int32_t served, std::int32_t freeSeats) {
    const float v = static_cast<float>(kMeterLength) -
                    static_cast<float>(served) /
                        (static_cast<float>(kMeterLength) / static_cast<float>(freeSeats));
    return v > 0 ? static_cast<std::int32_t>(v) : -1;
}

// Served is 0 or more and below kServedCap + 100 (a pour adds 100 while below the cap);
// a little more is checked. The guests are 0..3.
constexpr std::int32_t kServedLimit = kServedCap + 200;

// Every day at which anything is left (3 x (day + 10) x guests < served needs day < 1100),
// and well beyond, with every amount served.
TEST(RuleArithmetic, DrinkingUpMatchesTheDoubleFormOnEveryReachableInput) {
    std::int64_t mismatches = 0, cutOneMore = 0;
    for (std::int32_t day = 1; day <= 2500; ++day)
        for (std::int32_t guests = 0; guests <= 3; ++guests)
            for (std::int32_t served = 0; served <= kServedLimit; ++served) {
                const std::int32_t expected = drinkLeftByDouble(served, day, guests);
                if (drinkLeftAfterSip(served, day, guests) != expected) {
                    if (++mismatches <= 5)
                        ADD_FAILURE() << "day " << day << " guests " << guests << " served "
                                      << served << ": double " << expected << ", integer "
                                      << drinkLeftAfterSip(served, day, guests);
                }
                if (guests > 0 && expected > 0 &&
                    expected != served - 3 * (day + 10) * guests)
                    ++cutOneMore;
            }
    EXPECT_EQ(mismatches, 0);
    // The double form does take one more now and then: the integer form is not the plain
    // product, and the check above saw such cases.
    EXPECT_GT(cutOneMore, 0);
}

// Beyond day 1100 nothing is left after one sip, in both forms. From the day on which the
// rate passes 2^31 (day 238,609,284 with three guests) the double form converted a number
// outside the int's range, which C++ leaves undefined (x86 happens to give the lowest int,
// so 0 after the clamp): there the integer form alone is checked, up to the largest day the
// day counter can hold without the + 10 overflowing.
TEST(RuleArithmetic, DrinkingUpOnLateDaysLeavesNothing) {
    const std::int32_t lastDay = std::numeric_limits<std::int32_t>::max() - 10;
    for (std::int64_t day = 1100; day <= lastDay; day += 9973)
        for (std::int32_t guests = 1; guests <= 3; ++guests) {
            const auto d = static_cast<std::int32_t>(day);
            if (3.0 * static_cast<double>(day + 10) * guests < 2147483648.0) {
                ASSERT_EQ(drinkLeftByDouble(kServedLimit, d, guests), 0) << day;
            }
            ASSERT_EQ(drinkLeftAfterSip(kServedLimit, d, guests), 0) << day;
        }
    EXPECT_EQ(drinkLeftAfterSip(kServedLimit, lastDay, 3), 0);
    // With no guest counted nothing is drunk.
    EXPECT_EQ(drinkLeftAfterSip(1234, lastDay, 0), drinkLeftByDouble(1234, lastDay, 0));
}

TEST(RuleArithmetic, TableMeterMatchesTheFloatFormOnEveryReachableInput) {
    for (std::int32_t freeSeats = 1; freeSeats <= 3; ++freeSeats)
        for (std::int32_t served = 0; served <= kServedLimit; ++served)
            ASSERT_EQ(tableMeterGap(served, freeSeats), meterGapByFloat(served, freeSeats))
                << "free seats " << freeSeats << " served " << served;
}

}  // namespace
}  // namespace zavelle::game
