// The top list cache: lists served at once, made again off the request after an
// invalidation (the last one served meanwhile), one maker at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "app/TopListCache.h"

namespace zavelle::server {
namespace {

using namespace std::chrono_literals;

// The body under `key` once it is `want` (the cache's thread makes it), or the last one seen.
std::string await(TopListCache& cache, const std::string& key, const std::string& want,
                  const TopListCache::Maker& make) {
    std::string body;
    for (int i = 0; i < 500; ++i) {
        EXPECT_TRUE(cache.get(key, body, make));
        if (body == want) break;
        std::this_thread::sleep_for(10ms);
    }
    return body;
}

TEST(TopListCacheTest, ServesFreshListsAndDropsThemOnInvalidation) {
    TopListCache cache(60);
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
    // The last list at once; the new one made by the cache's thread.
    ASSERT_TRUE(cache.get("a", body, make));
    EXPECT_EQ(body, "list 1");
    EXPECT_EQ(await(cache, "a", "list 3", make), "list 3");
    // A failed first make stores nothing; the next request tries again.
    EXPECT_FALSE(cache.get("c", body, [](std::string&) { return false; }));
    ASSERT_TRUE(cache.get("c", body, make));
    EXPECT_EQ(body, "list 4");
    // Without a lifetime nothing is kept.
    TopListCache off(0);
    ASSERT_TRUE(off.get("a", body, make));
    ASSERT_TRUE(off.get("a", body, make));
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

TEST(TopListCacheTest, WritesNeverWaitForAMakeAndComeTogetherInOne) {
    TopListCache cache(60);
    std::atomic<int> made{0};
    std::atomic<bool> held{false}, started{false};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto make = [&](std::string& out) {
        // Held until the test has asked fifty times: a request that waited for this make
        // would see it give up after 10 s and a newer list than "list 1".
        if (held) {
            started = true;
            released.wait_for(10s);
        }
        out = "list " + std::to_string(++made);
        return true;
    };
    std::string body;
    ASSERT_TRUE(cache.get("top", body, make));
    held = true;
    cache.invalidate();
    ASSERT_TRUE(cache.get("top", body, make));  // starts the held make on the cache's thread
    for (int i = 0; i < 1000 && !started; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(started);
    for (int i = 0; i < 50; ++i) {
        cache.invalidate();
        ASSERT_TRUE(cache.get("top", body, make));
        EXPECT_EQ(body, "list 1");
    }
    held = false;
    release.set_value();
    EXPECT_EQ(await(cache, "top", "list 3", make), "list 3");
    // One make for the write before it started and one for all fifty during it.
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(cache.get("top", body, make));
    EXPECT_EQ(body, "list 3");
    EXPECT_EQ(made.load(), 3);
}

}  // namespace
}  // namespace zavelle::server
