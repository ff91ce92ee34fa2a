#pragma once
// The lock a writer of one key file holds between programs, as the Linux store has it: an
// exclusive lock on <file>.lock beside it, which exists only while a writer holds it (or
// waits for it). Other programs, and other threads with a lock object of their own, wait.
// On Windows LockFileEx on a file deleted when its last handle closes; elsewhere flock.
#include <memory>
#include <string>

namespace zavelle::platform::keyfile {

class KeyLock {
  public:
    explicit KeyLock(const std::string& lockPath);
    ~KeyLock();
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;

    bool locked() const;
    // Why the lock could not be taken (empty when locked).
    const std::string& error() const { return error_; }

  private:
    struct Held;
    std::unique_ptr<Held> held_;
    std::string error_;
};

}  // namespace zavelle::platform::keyfile
