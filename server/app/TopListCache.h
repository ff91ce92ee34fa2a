#pragma once
// Rendered top lists, kept for a few seconds and dropped whenever a listed score arrives.
// One request makes a list that has run out; the others asking for it meanwhile wait for
// that one instead of all asking the database at once.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace zavelle::server {

class TopListCache {
  public:
    explicit TopListCache(int seconds) : lifetime_(std::chrono::seconds(seconds)) {}

    // The body stored under `key` while it is fresh; otherwise `make` is asked (outside the
    // lock, by one thread for a key at a time) and its body stored when it succeeds.
    bool get(const std::string& key, std::string& body,
             const std::function<bool(std::string&)>& make);
    void invalidate();

  private:
    struct Entry {
        std::chrono::steady_clock::time_point expires;
        std::uint64_t generation;
        std::string body;
    };
    std::chrono::steady_clock::duration lifetime_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::map<std::string, std::uint64_t> making_;  // key -> the generation being made
    std::condition_variable made_;
    std::uint64_t generation_ = 0;
};

}  // namespace zavelle::server
