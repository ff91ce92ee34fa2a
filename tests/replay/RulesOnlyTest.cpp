// The short cuts a replay on the rules alone takes give the numbers of the long way.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/Random.h"

namespace zavelle::engine {
namespace {

// A full table skips a hundred draws at once (spawnGroups): the generator ends where as many
// calls of next() leave it, for counts with every bit pattern that matters.
TEST(RulesOnly, DiscardingDrawsLeavesTheGeneratorWhereTheDrawsWould) {
    const std::uint32_t seeds[] = {0, 1, 7, 0x8000'0000u, 0xFFFF'FFFFu};
    const std::uint32_t counts[] = {0, 1, 2, 3, 100, 255, 256, 12345, 1u << 20};
    for (std::uint32_t seed : seeds) {
        for (std::uint32_t count : counts) {
            Random drawn(seed), discarded(seed);
            for (std::uint32_t i = 0; i < count; ++i) drawn.next();
            discarded.discard(count);
            // The next few numbers agree only if the two states are the same.
            for (int i = 0; i < 3; ++i)
                ASSERT_EQ(discarded.next(), drawn.next()) << "seed " << seed << ", " << count;
        }
    }
}

}  // namespace
}  // namespace zavelle::engine
