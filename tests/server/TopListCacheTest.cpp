// The top list cache: fresh lists served, an invalidation seen at once, one maker at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/TopListCache.h"

namespace zavelle::server {
namespace {

TEST(TopListCacheTest, ServesFreshListsAndDropsThemOnInvalidation) {
    TopListCache cache(60);
    // Counts the makes that succeed, so the number in a body tells whether it was made anew or
    // came from the cache.
    int made = 0;
    auto make = [&](std::string& out) {
        out = "list " + std::to_string(++made);
        return true;
    };
    std::string body;
    ASSERT_TRUE(cache.get("a", body, make));
    EXPECT_EQ(body, "list 1");
    ASSERT_TRUE(cache.get("a", body, make));
    EXPECT_EQ(body, "list 1");
    ASSERT_TRUE(cache.get("b", body, make));
    EXPECT_EQ(body, "list 2");
    cache.invalidate();
    ASSERT_TRUE(cache.get("a", body, make));
    // "a" was list 1 before; a third make shows that the invalidation dropped it.
    EXPECT_EQ(body, "list 3");
    // A failed make stores nothing; the next request tries again.
    EXPECT_FALSE(cache.get("c", body, [](std::string&) { return false; }));
    ASSERT_TRUE(cache.get("c", body, make));
    // The failing maker above never touched the counter, so the next number after 3 is 4.
    EXPECT_EQ(body, "list 4");
    // Without a lifetime nothing is kept.
    TopListCache off(0);
    ASSERT_TRUE(off.get("a", body, make));
    ASSERT_TRUE(off.get("a", body, make));
    // Both requests ran the maker, giving list 5 and then list 6.
    EXPECT_EQ(body, "list 6");
}

TEST(TopListCacheTest, ManyAskingAtOnceMakeTheListOnce) {
    TopListCache cache(60);
    std::atomic<int> made{0};
    // The makers running at this moment, and the highest such number seen.
    std::atomic<int> making{0}, mostAtOnce{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i)
        threads.emplace_back([&] {
            std::string body;
            EXPECT_TRUE(cache.get("top", body, [&](std::string& out) {
                int now = ++making;
                int seen = mostAtOnce.load();
                // Raises the maximum without a lock: a failed exchange reloads `seen`, and the
                // loop ends once the stored value is at least `now`.
                while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
                }
                // Keeps the first maker busy long enough for the other threads to ask while the
                // list is still being made.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                --making;
                out = "list " + std::to_string(++made);
                return true;
            }));
            // Also holds for the threads that made nothing: they get the one list, not an empty
            // body.
            EXPECT_EQ(body, "list 1");
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(mostAtOnce.load(), 1);
}

}  // namespace
}  // namespace zavelle::server
