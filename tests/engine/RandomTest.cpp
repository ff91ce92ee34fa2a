// The game's random numbers: the classic C runtime's sequence and range, whatever the
// platform's own rand() does.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/Random.h"

namespace zavelle::testing {
namespace {

// The numbers fit the well-known recurrence state * 214013 + 2531011 with bits 16 to 30 as the
// result: seed 1 gives 2745024, and shifted right by 16 that is 41.
TEST(RandomTest, SeedOneGivesTheClassicRuntimeSequence) {
    engine::Random random(1);
    std::vector<std::int32_t> drawn;
    for (int i = 0; i < 10; ++i) drawn.push_back(random.next());
    EXPECT_EQ(drawn, (std::vector<std::int32_t>{41, 18467, 6334, 26500, 19169, 15724, 11478,
                                                 29358, 26962, 24464}));
}

TEST(RandomTest, ResultsStayInRangeAndReseedingRepeats) {
    engine::Random random(0xFFFFFFFFu);
    // The extremes start at the wrong ends so that the first draw replaces them. Enough numbers
    // are drawn for both 0 and kMax to turn up, which proves the range is reached as well as kept.
    std::int32_t low = engine::Random::kMax;
    std::int32_t high = 0;
    std::vector<std::int32_t> first;
    for (int i = 0; i < 100000; ++i) {
        const std::int32_t v = random.next();
        low = std::min(low, v);
        high = std::max(high, v);
        if (i < 8) first.push_back(v);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, engine::Random::kMax);
    random.seed(0xFFFFFFFFu);
    for (std::int32_t v : first) EXPECT_EQ(random.next(), v);
}

}  // namespace
}  // namespace zavelle::testing
