/*
 * Runs posted jobs one at a time on a single thread, fed by a queue that post() and run() share
 * under one mutex.
 */
#include "mail/Outbox.h"

namespace zavelle::server {

// thread_ is declared last, so the other members exist before run() uses them.
Outbox::Outbox(std::size_t capacity) : capacity_(capacity), thread_([this] { run(); }) {}

Outbox::~Outbox() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool Outbox::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (jobs_.size() >= capacity_) return false;
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
    return true;
}

void Outbox::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing left
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked during the job, so that a slow one does not block post().
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace zavelle::server
