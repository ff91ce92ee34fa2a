/*
 * Hashes and checks passwords while limiting how many run at once. hash() and verify() hold a Slot
 * for the length of the work, then use the worker processes if startWorkers() succeeded, or
 * libsodium in the calling thread if not. Slots are counted under mutex_, with some kept for
 * registrations; callers who find none wait in a line that grantWaiters() serves from the front
 * whenever a slot is released. Destroying the Slot gives the place back on every return path.
 */
#include "auth/Passwords.h"

#include <sodium.h>

#include <algorithm>

namespace zavelle::server {

class Passwords::Slot {
  public:
    Slot(Passwords& owner, HashUse use) : owner_(owner), use_(use) {
        std::unique_lock<std::mutex> lock(owner_.mutex_);
        // Whoever waits cannot take a slot now (every release grants what it can), so one
        // that can is not passed over.
        if (owner_.mayTake(use)) {
            owner_.take(use);
            held_ = true;
            return;
        }
        // A queue_ of 0 sets no bound on the line. With a queue of 10 and reserved slots, other
        // uses may fill 5 places; with a queue of 1 they may still use that one.
        if (owner_.queue_ > 0) {
            if (owner_.waiters_.size() >= owner_.queue_) return;
            // With slots kept for the game, other uses keep to half the waiting places too.
            if (use == HashUse::Other && owner_.reserved_ > 0 &&
                owner_.waitingOther_ >= std::max(1u, owner_.queue_ / 2))
                return;
        }
        Waiter me{use};
        // The line points at a local object, so the entry must be gone before this constructor
        // returns. The iterator is kept while others join and leave, so waiters_ needs a container
        // whose iterators survive that.
        auto at = owner_.waiters_.insert(owner_.waiters_.end(), &me);
        if (use == HashUse::Other) ++owner_.waitingOther_;
        auto granted = [&] { return me.granted; };
        // A wait_ of zero means no deadline.
        if (owner_.wait_.count() > 0)
            owner_.free_.wait_for(lock, owner_.wait_, granted);
        else
            owner_.free_.wait(lock, granted);
        if (!me.granted) {
            // Past the deadline: out of the line (the grant took it out otherwise).
            owner_.waiters_.erase(at);
            if (use == HashUse::Other) --owner_.waitingOther_;
            return;
        }
        // grantWaiters() has already counted this slot, so calling take() here would count it
        // twice.
        held_ = true;
    }
    ~Slot() {
        if (!held_) return;
        {
            std::lock_guard<std::mutex> lock(owner_.mutex_);
            --owner_.busy_;
            if (use_ == HashUse::Other) --owner_.busyOther_;
            owner_.grantWaiters();
        }
        // The grant may have gone to any waiter, so all wake and those without one go back to
        // waiting.
        owner_.free_.notify_all();
    }
    bool held() const { return held_; }

  private:
    Passwords& owner_;
    HashUse use_;
    bool held_ = false;
};

// With 4 slots and 1 reserved, other uses hold at most 3, while a registration may take any of the
// 4. Call with mutex_ held, as for take() and grantWaiters().
bool Passwords::mayTake(HashUse use) const {
    return busy_ < slots_ && (use == HashUse::Registration || busyOther_ < slots_ - reserved_);
}

void Passwords::take(HashUse use) {
    ++busy_;
    if (use == HashUse::Other) ++busyOther_;
}

void Passwords::grantWaiters() {
    for (auto it = waiters_.begin(); it != waiters_.end() && busy_ < slots_;) {
        Waiter* waiter = *it;
        // A waiter who may not go yet is passed over, not waited for: a registration behind it can
        // still get a reserved slot.
        if (!mayTake(waiter->use)) {
            ++it;
            continue;
        }
        take(waiter->use);
        waiter->granted = true;
        if (waiter->use == HashUse::Other) --waitingOther_;
        it = waiters_.erase(it);
    }
}

// reserved_ is computed from slots_, so slots_ must be declared first in the class. 0 slots become
// 1 with none reserved; 4 slots with 9 reserved keep 3.
Passwords::Passwords(PasswordLimits limits, unsigned slots, unsigned queue, unsigned reserved,
                     std::chrono::milliseconds wait)
    : limits_(limits),
      slots_(slots < 1 ? 1 : slots),
      queue_(queue),
      reserved_(std::min(reserved, slots_ - 1)),
      wait_(wait) {}

Passwords::~Passwords() = default;

bool Passwords::startWorkers(const HashWorkerProgram& program, std::string& error) {
    auto workers = std::make_unique<HashWorkers>();
    // As many workers as slots, with the same share reserved, so both layers admit the same mix.
    // workers_ is set on success alone, and since hash() and verify() read it without the lock,
    // this belongs before the first request.
    if (!workers->start(program, slots_, error, reserved_)) return false;
    workers_ = std::move(workers);
    return true;
}

bool Passwords::initialise(std::string& error) {
    // sodium_init() returns 1 when it has run before, so repeated calls succeed.
    if (sodium_init() < 0) {
        error = "libsodium cannot start";
        return false;
    }
    return true;
}

bool Passwords::limitsValid(const PasswordLimits& limits, std::string& error) {
    if (limits.opsLimit < crypto_pwhash_OPSLIMIT_MIN || limits.opsLimit > 32) {
        error = "the password hash's opsLimit must be 1 to 32";
        return false;
    }
    if (limits.memLimitBytes < (std::size_t{8} << 10) ||
        limits.memLimitBytes > (std::size_t{1} << 30)) {
        error = "the password hash's memory limit must be 8 KiB to 1 GiB";
        return false;
    }
    return true;
}

// False covers both a failed hash and no slot in time; the caller cannot tell them apart.
bool Passwords::hash(std::string_view password, std::string& out, HashUse use) {
    char text[crypto_pwhash_STRBYTES];
    Slot slot(*this, use);
    if (!slot.held()) return false;
    if (workers_)
        return workers_->hash(password, limits_.opsLimit, limits_.memLimitBytes, out, use) ==
               WorkerAnswer::Ok;
    if (crypto_pwhash_str(text, password.data(), password.size(), limits_.opsLimit,
                          limits_.memLimitBytes) != 0)
        return false;
    out = text;
    return true;
}

PasswordCheck Passwords::verify(std::string_view password, const std::string& hash,
                                HashUse use) {
    // A missing or overlong hash is a mismatch at once, without taking a slot or counting as a
    // check.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return PasswordCheck::Mismatch;
    Slot slot(*this, use);
    if (!slot.held()) return PasswordCheck::Busy;
    ++checks_;
    if (workers_) {
        switch (workers_->verify(password, hash, use)) {
            case WorkerAnswer::Ok:
                return PasswordCheck::Match;
            case WorkerAnswer::Mismatch:
                return PasswordCheck::Mismatch;
            case WorkerAnswer::Failed:
                return PasswordCheck::Failed;
        }
    }
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0
               ? PasswordCheck::Match
               : PasswordCheck::Mismatch;
}

// Does the work of a real check when there is no stored hash, so that the reply does not come back
// sooner for an unknown account. A match is turned into a mismatch, so this cannot let anyone in.
PasswordCheck Passwords::verifyNobody(std::string_view password, HashUse use) {
    std::call_once(nobodyOnce_, [this] {
        // A hash of a random password nobody knows, with the limits of new hashes.
        unsigned char secret[32];
        randombytes_buf(secret, sizeof secret);
        char text[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(text, reinterpret_cast<const char*>(secret), sizeof secret,
                              limits_.opsLimit, limits_.memLimitBytes) == 0)
            nobodyHash_ = text;
    });
    PasswordCheck check = verify(password, nobodyHash_, use);
    return check == PasswordCheck::Match ? PasswordCheck::Mismatch : check;
}

unsigned Passwords::busy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_;
}

unsigned Passwords::waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<unsigned>(waiters_.size());
}

// libsodium returns 1 for other limits and -1 for text it cannot read as a hash; both count as
// needing a new one.
bool Passwords::needsRehash(const std::string& hash) const {
    return crypto_pwhash_str_needs_rehash(hash.c_str(), limits_.opsLimit, limits_.memLimitBytes) !=
           0;
}

}  // namespace zavelle::server
