// The registry of backend services and the guard that swaps it for a scope.
#include <gtest/gtest.h>

#include "platform/Services.h"
#include "platform/headless/VirtualClock.h"

namespace zavelle::testing {
namespace {

TEST(ServicesScope, PutsBackWhatWasThereAndNests) {
    platform::headless::VirtualClock outerClock(100), innerClock(200);
    platform::Clock* before = platform::services().clock;
    {
        platform::ServicesScope outer;
        outer->clock = &outerClock;
        EXPECT_EQ(platform::timeGetTime(), 100u);
        {
            platform::ServicesScope inner;
            EXPECT_EQ(inner->clock, &outerClock);  // starts from what is in force
            inner->clock = &innerClock;
            inner->keys = nullptr;
            EXPECT_EQ(platform::timeGetTime(), 200u);
        }
        EXPECT_EQ(platform::services().clock, &outerClock);
    }
    EXPECT_EQ(platform::services().clock, before);
}

}  // namespace
}  // namespace zavelle::testing
