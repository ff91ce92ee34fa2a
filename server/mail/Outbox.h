#pragma once
// Work done after the answer has gone: one thread runs the jobs posted to it in order (a mail
// whose sending must not show in the answer's time). Jobs still queued when the outbox ends
// are run first.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zavelle::server {

class Outbox {
  public:
    explicit Outbox(std::size_t capacity = 1000);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // False (the job dropped) when `capacity` jobs wait already.
    bool post(std::function<void()> job);

  private:
    void run();

    std::size_t capacity_;
    std::deque<std::function<void()>> jobs_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zavelle::server
