#pragma once
// Password hashes: Argon2id through libsodium's crypto_pwhash_str, whose text carries its own
// parameters, so a hash made with other limits still verifies. At most `slots` hashes are
// computed at once (each takes its memory limit), at most `queue` more wait their turn, in
// order, each for `wait` at most; past either a hash is refused (busy), so that a flood of
// logins cannot hold every request thread. `reserved` of the slots (and half the waiting
// places) are kept for the game's registrations: other uses (logins, sign-ups) never take
// them. The hashes are computed in worker processes once startWorkers() succeeds (see
// HashWorkers.h), in this process otherwise.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "auth/HashWorkers.h"

namespace zavelle::server {

struct PasswordLimits {
    // One of OWASP's recommended Argon2id settings: 5 passes over 7 MiB, one lane (as strong
    // in OWASP's table as 2 passes over 19 MiB). Hashing is bound by memory bandwidth: with
    // the smaller area more hashes a second fit in the processor caches (see bench/README.md).
    std::uint64_t opsLimit = 5;
    std::size_t memLimitBytes = std::size_t{7} << 20;
};

// Failed: the check could not be made (a worker died); never taken for a match.
enum class PasswordCheck { Match, Mismatch, Busy, Failed };

class Passwords {
  public:
    // `queue` 0: no limit on the waiting; `wait` 0: no deadline. `reserved` is kept below
    // `slots`.
    Passwords(PasswordLimits limits, unsigned slots, unsigned queue = 0, unsigned reserved = 0,
              std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    ~Passwords();

    // One worker process a slot from now on; false with `error` (hashes stay in this process).
    bool startWorkers(const HashWorkerProgram& program, std::string& error);
    // The workers, when they run (for the tests and the benchmark).
    HashWorkers* workers() { return workers_.get(); }

    // False when libsodium cannot start or the limits are out of its range.
    static bool initialise(std::string& error);
    static bool limitsValid(const PasswordLimits& limits, std::string& error);

    // False when the hash cannot be made (busy, or out of memory).
    bool hash(std::string_view password, std::string& out, HashUse use = HashUse::Other);
    PasswordCheck verify(std::string_view password, const std::string& hash,
                         HashUse use = HashUse::Other);
    // The same work as verify() against a hash of nobody's (for an unknown login, so that
    // it takes as long as a member's); never a match.
    PasswordCheck verifyNobody(std::string_view password, HashUse use = HashUse::Other);
    // A stored hash made with other limits (it verifies; a new one can replace it).
    bool needsRehash(const std::string& hash) const;

    const PasswordLimits& limits() const { return limits_; }
    // Hashes being computed and waiting for a slot now.
    unsigned busy();
    unsigned waiting();
    unsigned slots() const { return slots_; }
    // Password checks made so far (members' and unknown logins' alike).
    std::uint64_t checks() const { return checks_.load(); }
    unsigned reserved() const { return reserved_; }

  private:
    class Slot;
    struct Waiter {
        HashUse use;
        bool granted = false;
    };
    bool mayTake(HashUse use) const;
    void take(HashUse use);
    void grantWaiters();

    PasswordLimits limits_;
    unsigned slots_;
    unsigned queue_;
    unsigned reserved_;
    std::chrono::milliseconds wait_;
    unsigned busy_ = 0;
    unsigned busyOther_ = 0;
    unsigned waitingOther_ = 0;
    std::list<Waiter*> waiters_;  // first come, first served
    std::mutex mutex_;
    std::condition_variable free_;
    std::unique_ptr<HashWorkers> workers_;
    std::atomic<std::uint64_t> checks_{0};
    std::once_flag nobodyOnce_;
    std::string nobodyHash_;
};

}  // namespace zavelle::server
