#pragma once
// Rendered top lists, kept for a few seconds and dropped whenever a listed score arrives.
#include <chrono>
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
    // lock) and its body stored when it succeeds.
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
    std::uint64_t generation_ = 0;
};

}  // namespace zavelle::server
