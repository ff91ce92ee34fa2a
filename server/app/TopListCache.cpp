/*
 * Serves stored bodies by key and remakes stale ones on one background thread. When a key has no
 * entry, get makes the body on the caller's thread; otherwise it copies the stored body and, if
 * that is stale, queues the key for refresher, whose thread starts with the first queued key.
 * invalidate only raises a generation number that entries are compared with. One mutex guards this
 * state and is released while a maker runs.
 */
#include "app/TopListCache.h"

namespace zavelle::server {

TopListCache::~TopListCache() {
    {
        // Set under the lock, so refresher cannot test the flag, miss the change and then sleep
        // through the notify.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool TopListCache::get(const std::string& key, std::string& body, Maker make) {
    if (lifetime_.count() <= 0) return make(body);
    std::unique_lock<std::mutex> lock(mutex_);
    // The lookup is repeated after each wait: the maker waited for may have failed and left no
    // entry, and then one waiter becomes the maker.
    for (;;) {
        auto found = entries_.find(key);
        if (found != entries_.end()) {
            Entry& entry = found->second;
            body = entry.body;
            bool stale = entry.generation != generation_ ||
                         entry.expires <= std::chrono::steady_clock::now();
            if (stale && !entry.queued && !stopping_) {
                // Stays set until the remake is done, so a key is queued at most once.
                entry.queued = true;
                entry.make = std::move(make);
                queue_.push_back(key);
                if (!thread_.joinable()) thread_ = std::thread([this] { refresher(); });
                work_.notify_one();
            }
            return true;
        }
        if (!firstMaking_.count(key)) break;
        made_.wait(lock);
    }
    firstMaking_[key] = true;
    // Read before make runs: if an invalidation raises it from 4 to 5 meanwhile, the entry keeps 4
    // and counts as stale.
    std::uint64_t generation = generation_;
    lock.unlock();
    bool ok = make(body);
    lock.lock();
    firstMaking_.erase(key);
    if (ok) {
        // Made before an invalidation, it is stored as stale: served, and made again.
        Entry& entry = entries_[key];
        entry.expires = std::chrono::steady_clock::now() + lifetime_;
        entry.generation = generation;
        entry.body = body;
        entry.made = std::chrono::steady_clock::now();
    }
    lock.unlock();
    made_.notify_all();
    return ok;
}

void TopListCache::refresher() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        std::string key = std::move(queue_.front());
        queue_.pop_front();
        auto found = entries_.find(key);
        if (found == entries_.end()) continue;
        // Not again within the gap: the last list is served until then.
        auto due = found->second.made + gap_;
        if (due > std::chrono::steady_clock::now()) {
            work_.wait_until(lock, due, [this] { return stopping_; });
            if (stopping_) return;
            found = entries_.find(key);
            if (found == entries_.end()) continue;
        }
        Maker make = std::move(found->second.make);
        // Read after the gap, so one making answers for all invalidations that came during the
        // wait.
        std::uint64_t generation = generation_;
        lock.unlock();
        std::string body;
        bool ok = make && make(body);
        lock.lock();
        found = entries_.find(key);
        if (found == entries_.end()) continue;
        found->second.queued = false;
        // Set on failure too, so the gap also spaces out failed attempts.
        found->second.made = std::chrono::steady_clock::now();
        ++remade_;
        if (ok) {
            found->second.body = std::move(body);
            found->second.generation = generation;
            found->second.expires = std::chrono::steady_clock::now() + lifetime_;
        }
        // Failed: the last list stays, and the next request asks again.
    }
}

void TopListCache::invalidate() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
}

std::uint64_t TopListCache::remade() {
    std::lock_guard<std::mutex> lock(mutex_);
    return remade_;
}

}  // namespace zavelle::server
