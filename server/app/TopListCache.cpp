/*
 * Answers from a stored body while it is fresh and otherwise has the caller's function make one
 * outside the mutex. The generation ties the steps together: get notes it before making,
 * invalidate raises it, and entries or runs of an older one no longer count. Waiters share one
 * condition variable for all keys, so each looks again from the top after waking; if the run
 * failed, one of them makes the list itself.
 */
#include "app/TopListCache.h"

namespace zavelle::server {

bool TopListCache::get(const std::string& key, std::string& body,
                       const std::function<bool(std::string&)>& make) {
    // With no lifetime nothing is stored and nobody waits: every request makes its own body.
    if (lifetime_.count() <= 0) return make(body);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        auto found = entries_.find(key);
        if (found != entries_.end() && found->second.expires > now &&
            found->second.generation == generation_) {
            body = found->second.body;
            return true;
        }
        auto making = making_.find(key);
        if (making == making_.end() || making->second != generation_) break;
        made_.wait(lock);
    }
    std::uint64_t generation = generation_;
    making_[key] = generation;
    lock.unlock();
    bool ok = make(body);
    lock.lock();
    auto making = making_.find(key);
    // After an invalidation a newer run may have taken over the mark. If this run began at
    // generation 4 and the mark says 5, it stays for the other run to erase.
    if (making != making_.end() && making->second == generation) making_.erase(making);
    // A list made before an invalidation is not kept: it may miss the new score.
    if (ok && generation == generation_)
        entries_[key] = Entry{std::chrono::steady_clock::now() + lifetime_, generation, body};
    lock.unlock();
    made_.notify_all();
    return ok;
}

void TopListCache::invalidate() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        entries_.clear();
    }
    made_.notify_all();
}

}  // namespace zavelle::server
