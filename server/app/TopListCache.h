#pragma once
// Rendered top lists. A list is made on a request only the first time it is asked for; from
// then on a request is answered from the cache at once, and a list that has run out (its
// lifetime, or a listed score arrived) is made again by the cache's own thread, once, while
// the last list is served meanwhile: writes never put a database query into a request.
// Invalidations that arrive while a list is being made cause one more making, not one each.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace zavelle::server {

class TopListCache {
  public:
    using Maker = std::function<bool(std::string&)>;

    // A list is made again at most once every `gapMilliseconds` (under a stream of writes the
    // cache's thread would otherwise make lists without a pause).
    explicit TopListCache(int seconds, int gapMilliseconds = 0)
        : lifetime_(std::chrono::seconds(seconds)),
          gap_(std::chrono::milliseconds(gapMilliseconds)) {}
    ~TopListCache();
    TopListCache(const TopListCache&) = delete;
    TopListCache& operator=(const TopListCache&) = delete;

    // The body stored under `key`. The first time (or after a failure) `make` is asked on
    // this thread (one thread for a key at a time, the others wait for it); later, a list
    // that ran out is served as it is and `make` is asked again on the cache's thread. So
    // `make` must own what it uses (it may run after this request has ended).
    bool get(const std::string& key, std::string& body, Maker make);
    void invalidate();

    // Lists made again by the cache's thread so far (for tests and figures).
    std::uint64_t remade();

  private:
    struct Entry {
        std::chrono::steady_clock::time_point expires;
        std::uint64_t generation = 0;
        std::string body;
        Maker make;
        bool queued = false;
        std::chrono::steady_clock::time_point made;  // when it was made last
    };
    void refresher();

    std::chrono::steady_clock::duration lifetime_;
    std::chrono::steady_clock::duration gap_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::map<std::string, bool> firstMaking_;  // keys being made on a request's thread
    std::condition_variable made_;
    std::condition_variable work_;
    std::deque<std::string> queue_;
    std::thread thread_;
    bool stopping_ = false;
    std::uint64_t generation_ = 0;
    std::uint64_t remade_ = 0;
};

}  // namespace zavelle::server
