/*
 * Makes and checks password hashes behind a gate that bounds how many run at once. hash() and
 * verify() build a Slot before the costly work, and its destructor gives the place back on every
 * return path. While the Slot is held, the work goes to the worker processes if startWorkers() has
 * set workers_, otherwise to libsodium on the calling thread. The counters behind the gate are
 * shared by the request threads and guarded by mutex_.
 */
#include "auth/Passwords.h"

#include <sodium.h>

namespace zavelle::server {

class Passwords::Slot {
  public:
    explicit Slot(Passwords& owner) : owner_(owner) {
        std::unique_lock<std::mutex> lock(owner_.mutex_);
        // A newcomer queues behind earlier waiters even when a slot is free. With 2 slots and a
        // queue of 3, two callers run, three wait, and a sixth returns here with held_ still
        // false.
        if (owner_.busy_ >= owner_.slots_ || owner_.waiting_ > 0) {
            if (owner_.queue_ > 0 && owner_.waiting_ >= owner_.queue_) return;
            // First come, first served: a waiter that is passed over would see its request
            // take many hashes' time.
            std::uint64_t ticket = owner_.nextTicket_++;
            ++owner_.waiting_;
            // The wait releases the lock. serving_ rises by one as each waiter leaves, so the
            // condition can hold for one ticket at a time.
            owner_.free_.wait(
                lock, [&] { return owner_.busy_ < owner_.slots_ && owner_.serving_ == ticket; });
            --owner_.waiting_;
            ++owner_.serving_;
        }
        ++owner_.busy_;
        held_ = true;
        lock.unlock();
        owner_.free_.notify_all();  // the next ticket may find a slot free too
    }
    ~Slot() {
        // A refused Slot never raised busy_, so it must not lower it.
        if (!held_) return;
        {
            std::lock_guard<std::mutex> lock(owner_.mutex_);
            --owner_.busy_;
        }
        // Waking a single thread could pick one whose ticket is not next; it would sleep again and
        // the free slot would go unnoticed.
        owner_.free_.notify_all();
    }
    bool held() const { return held_; }

  private:
    Passwords& owner_;
    bool held_ = false;
};

Passwords::Passwords(PasswordLimits limits, unsigned slots, unsigned queue)
    : limits_(limits), slots_(slots < 1 ? 1 : slots), queue_(queue) {}

Passwords::~Passwords() = default;

bool Passwords::startWorkers(const HashWorkerProgram& program, std::string& error) {
    // The workers are moved into place only after they have started, so a failure leaves hashing
    // as it was. workers_ is read without the lock: call this before other threads hash.
    auto workers = std::make_unique<HashWorkers>();
    if (!workers->start(program, slots_, error)) return false;
    workers_ = std::move(workers);
    return true;
}

bool Passwords::initialise(std::string& error) {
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

bool Passwords::hash(std::string_view password, std::string& out) {
    char text[crypto_pwhash_STRBYTES];
    Slot slot(*this);
    if (!slot.held()) return false;
    if (workers_)
        return workers_->hash(password, limits_.opsLimit, limits_.memLimitBytes, out) ==
               WorkerAnswer::Ok;
    if (crypto_pwhash_str(text, password.data(), password.size(), limits_.opsLimit,
                          limits_.memLimitBytes) != 0)
        return false;
    out = text;
    return true;
}

PasswordCheck Passwords::verify(std::string_view password, const std::string& hash) {
    // Refused before a slot is taken, so it costs no hash time. The constant counts the closing
    // zero, so a text of that length cannot fit.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return PasswordCheck::Mismatch;
    Slot slot(*this);
    if (!slot.held()) return PasswordCheck::Busy;
    if (workers_) {
        switch (workers_->verify(password, hash)) {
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

unsigned Passwords::busy() {
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_;
}

unsigned Passwords::waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

bool Passwords::needsRehash(const std::string& hash) const {
    // Any nonzero result counts, so a text libsodium cannot parse is reported as needing a new
    // hash too.
    return crypto_pwhash_str_needs_rehash(hash.c_str(), limits_.opsLimit, limits_.memLimitBytes) !=
           0;
}

}  // namespace zavelle::server
