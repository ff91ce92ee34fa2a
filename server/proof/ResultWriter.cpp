/*
 * Callers queue a pointer to a write of their own and sleep; the single writer thread takes the
 * whole queue, passes it to the store and wakes the callers. The mutex guards the queue, the stop
 * flag and the finished flags.
 */
#include "proof/ResultWriter.h"

#include <vector>

namespace zavelle::server {

ResultWriter::ResultWriter(Store& store) : store_(store), thread_([this] { writer(); }) {}

ResultWriter::~ResultWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    // The writer returns only once the queue is empty, so writes queued before the stop are still
    // answered.
    thread_.join();
}

bool ResultWriter::setReplay(std::int64_t id, const std::string& tokenHash,
                             const ReplayRecord& record, bool& stored, std::string& error) {
    Store::ReplayWrite write;
    write.id = id;
    write.tokenHash = tokenHash;
    write.record = record;
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) {
        error = "the server is stopping";
        return false;
    }
    pending_.push_back(&write);
    work_.notify_one();
    done_.wait(lock, [&] { return write.finished; });
    stored = write.stored;
    error = write.error;
    return write.ok;
}

void ResultWriter::writer() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) return;  // stopping, nothing left
        std::vector<Store::ReplayWrite*> batch(pending_.begin(), pending_.end());
        pending_.clear();
        // Unlocked during the store's work, so that callers can queue the next batch meanwhile.
        lock.unlock();
        store_.setReplays(batch);
        lock.lock();
        for (Store::ReplayWrite* write : batch) write->finished = true;
        done_.notify_all();
    }
}

}  // namespace zavelle::server
