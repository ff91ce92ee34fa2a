#include "app/TopListCache.h"

namespace zavelle::server {

bool TopListCache::get(const std::string& key, std::string& body,
                       const std::function<bool(std::string&)>& make) {
    auto now = std::chrono::steady_clock::now();
    std::uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = entries_.find(key);
        if (found != entries_.end() && found->second.expires > now &&
            found->second.generation == generation_) {
            body = found->second.body;
            return true;
        }
        generation = generation_;
    }
    if (!make(body)) return false;
    if (lifetime_.count() <= 0) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    // A list made before an invalidation is not kept: it may miss the new score.
    if (generation == generation_) entries_[key] = Entry{now + lifetime_, generation, body};
    return true;
}

void TopListCache::invalidate() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++generation_;
    entries_.clear();
}

}  // namespace zavelle::server
