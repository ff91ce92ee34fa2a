#pragma once
// The replays' results written in group commits: a result waits for the transaction of the
// results that arrived meanwhile (one thread writes them, one commit for all), so that a
// proof costs the database a share of a commit rather than one of its own (SQLite commits
// one at a time, each to the disk). Each caller is answered once its result is committed.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "store/Store.h"

namespace zavelle::server {

class ResultWriter {
  public:
    explicit ResultWriter(Store& store);
    ~ResultWriter();
    ResultWriter(const ResultWriter&) = delete;
    ResultWriter& operator=(const ResultWriter&) = delete;

    // Store::setReplay, in a transaction shared with others.
    bool setReplay(std::int64_t id, const std::string& tokenHash, const ReplayRecord& record,
                   bool& stored, std::string& error);

  private:
    void writer();

    Store& store_;
    std::mutex mutex_;
    std::condition_variable work_, done_;
    std::deque<Store::ReplayWrite*> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zavelle::server
