/*
 * Computes and checks password hashes in a fixed set of child processes. start() launches the
 * keeper thread, which spawns the workers and later replaces those marked dead. hash() and
 * verify() build a message and give it to exchange(), which claims a free worker, sends the
 * message and waits for one reply; in the child, runHashWorker() receives it, lets answer() do the
 * work and sends the result. mutex_ guards the workers' flags, and changed_ wakes both the keeper
 * and the waiting requests. A claimed worker belongs to its request until exchange() marks it free
 * or dead, so its socket is used without the lock.
 */
#include "auth/HashWorkers.h"
#include "auth/WorkerSpawn.h"

#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace zavelle::server {

namespace {

// Request: op ('H' hash, 'V' verify), opslimit (8 bytes), memlimit (8), password length (4),
// the password, then (verify) the stored hash text. Answer: 'O' ok or match, 'M' mismatch,
// 'F' failed, then (hash) the new hash text. One message each way (SOCK_SEQPACKET).
constexpr std::size_t kHeader = 1 + 8 + 8 + 4;
// 21 + 65536 + 128 = 65685 bytes with libsodium's 128-byte hash text. The worker's buffer has this
// size, and a longer message is answered 'F'.
constexpr std::size_t kMaxRequest = kHeader + kHashWorkerMaxPassword + crypto_pwhash_STRBYTES;
constexpr char kReady = 'R';
constexpr int kStartMilliseconds = 10000;
// A hash at the largest limits the settings allow takes seconds; past this the worker is
// taken for stuck.
constexpr int kAnswerMilliseconds = 120000;

// Appends the value in the machine's own byte order, as take() reads it; both ends run on the same
// machine.
template <typename T>
void put(std::string& out, T value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

// The numbers start at offsets 1, 9 and 17, so they are not aligned; memcpy may read them there, a
// cast pointer may not.
template <typename T>
T take(const unsigned char* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

std::string request(char op, std::string_view password, std::uint64_t ops, std::size_t mem,
                    std::string_view hash) {
    std::string out;
    // Reserving the full size avoids growth, which would leave copies of the password in freed
    // memory, out of reach of the callers' sodium_memzero.
    out.reserve(kHeader + password.size() + hash.size());
    out += op;
    put<std::uint64_t>(out, ops);
    put<std::uint64_t>(out, mem);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(password.size()));
    out.append(password);
    out.append(hash);
    return out;
}

std::string answer(const unsigned char* data, std::size_t size) {
    if (size < kHeader || size > kMaxRequest) return "F";
    char op = static_cast<char>(data[0]);
    auto ops = take<std::uint64_t>(data + 1);
    auto mem = take<std::uint64_t>(data + 9);
    auto length = take<std::uint32_t>(data + 17);
    // size is at least kHeader here, so the subtraction cannot wrap. A message of 26 bytes leaves
    // room for 5, and a stated length of 6 is refused.
    if (length > size - kHeader) return "F";
    const char* password = reinterpret_cast<const char*>(data + kHeader);
    if (op == 'H') {
        char text[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(text, password, length, ops, static_cast<std::size_t>(mem)) != 0)
            return "F";
        return std::string("O") + text;
    }
    if (op == 'V') {
        // The hash text carries no length of its own: it is whatever follows the password.
        std::string hash(reinterpret_cast<const char*>(data + kHeader + length),
                         size - kHeader - length);
        if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return "M";
        return crypto_pwhash_str_verify(hash.c_str(), password, length) == 0 ? "O" : "M";
    }
    return "F";
}

// True when there is something to read, which includes a closed peer: the recv() that follows then
// returns 0. A signal restarts the wait with the full time.
bool waitReadable(int socket, int milliseconds) {
    pollfd poller{socket, POLLIN, 0};
    for (;;) {
        int n = ::poll(&poller, 1, milliseconds);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

}  // namespace

int runHashWorker(int socket, int parent) {
    // Should the server die without closing the socket (it cannot: the kernel closes it), the
    // kernel ends this process too.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers a parent that dies from now on. Had the server died before the prctl
    // call, no signal would come, but the parent id would have changed.
    if (::getppid() != parent) return 1;
    if (sodium_init() < 0) return 1;
    if (::send(socket, &kReady, 1, MSG_NOSIGNAL) != 1) return 1;
    std::vector<unsigned char> buffer(kMaxRequest);
    for (;;) {
        // MSG_TRUNC returns the message's real length even when the buffer cut it short, which is
        // how the size test below notices an oversized request.
        ssize_t n = ::recv(socket, buffer.data(), buffer.size(), MSG_TRUNC);
        if (n == 0) return 0;  // the server closed its end
        if (n < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        auto size = static_cast<std::size_t>(n);
        std::string reply = size > buffer.size() ? std::string("F") : answer(buffer.data(), size);
        // Wipes the password before the next wait. size can exceed the buffer after a truncated
        // message, hence the smaller of the two.
        sodium_memzero(buffer.data(), size < buffer.size() ? size : buffer.size());
        if (::send(socket, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return 1;
    }
}

HashWorkers::~HashWorkers() {
    {
        // Set under the lock, so that the keeper cannot test the flag, miss the wake-up and then
        // sleep on.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (keeper_.joinable()) keeper_.join();
    // A closed socket ends the worker (after the hash at hand, if any).
    for (Worker& worker : workers_) bury(worker);
}

bool HashWorkers::start(const HashWorkerProgram& program, unsigned count, std::string& error,
                        unsigned reserved) {
    if (keeper_.joinable()) {
        error = "the hash workers run already";
        return false;
    }
    program_ = program;
    workers_.assign(count < 1 ? 1 : count, Worker{});
    // At least one worker stays open to other uses: with 4 workers, a reserved of 9 becomes 3.
    reserved_ = reserved < workers_.size() ? reserved : static_cast<unsigned>(workers_.size() - 1);
    // One thread starts every worker, so that their parent thread lives as long as they may
    // (the kernel's parent-death signal follows the thread that started a process).
    keeper_ = std::thread([this] { keeper(); });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return firstDone_; });
    if (!firstError_.empty()) {
        error = firstError_;
        stopping_ = true;
        lock.unlock();
        changed_.notify_all();
        keeper_.join();
        for (Worker& worker : workers_) bury(worker);
        return false;
    }
    started_ = true;
    return true;
}

void HashWorkers::keeper() {
    std::string error;
    // Runs without the lock: start() is still waiting for firstDone_, and exchange() turns
    // requests away until started_ is set. The first failure ends the loop, and start() then
    // buries the workers already running.
    for (Worker& worker : workers_) {
        if (!spawn(worker, error)) break;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    firstError_ = error;
    for (Worker& worker : workers_)
        if (!worker.dead) worker.free = true;
    firstDone_ = true;
    changed_.notify_all();
    if (!error.empty()) return;
    while (!stopping_) {
        Worker* dead = nullptr;
        for (Worker& worker : workers_)
            if (worker.dead && !worker.free) dead = &worker;
        if (!dead) {
            changed_.wait(lock);
            continue;
        }
        // The entry is emptied but stays dead, so requests pass it over and processIds() reports
        // 0. If the spawn fails, the next round finds no process or socket left to bury.
        Worker old = *dead, fresh;
        dead->pid = 0;
        dead->socket = -1;
        // Spawning can wait up to ten seconds for the ready byte; unlocked, the other workers go
        // on serving.
        lock.unlock();
        bury(old);
        bool ok = spawn(fresh, error);
        lock.lock();
        if (ok) {
            fresh.free = true;
            *dead = fresh;
            ++replaced_;
            changed_.notify_all();
        } else {
            // Try again shortly (a full process table, say); requests wait meanwhile.
            changed_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
        }
    }
}

bool HashWorkers::spawn(Worker& worker, std::string& error) {
    // The worker ends when the server closes its socket, so that a Ctrl-C to the terminal
    // lets the server finish the hashes in flight.
    std::vector<std::string> arguments = program_.arguments;
    // The worker gets this process's id to compare with its getppid().
    arguments.insert(arguments.end(), {"--parent", std::to_string(::getpid())});
    StartedWorker started;
    if (!startWorker(program_.path, arguments, SOCK_SEQPACKET, "hash worker", started, error))
        return false;
    worker.pid = started.pid;
    worker.socket = started.socket;
    char ready = 0;
    // The ready byte comes after the worker's own checks and sodium_init(), so receiving it means
    // that requests can be answered.
    if (!waitReadable(worker.socket, kStartMilliseconds) ||
        ::recv(worker.socket, &ready, 1, 0) != 1 || ready != kReady) {
        bury(worker);
        error = "the hash worker " + program_.path + " did not start";
        return false;
    }
    worker.dead = false;
    return true;
}

// Closes, kills and reaps, so that no zombie remains. The pid test matters: kill() with pid 0
// would signal the server's own process group. Resetting both fields makes a second call do
// nothing.
void HashWorkers::bury(Worker& worker) {
    if (worker.socket >= 0) ::close(worker.socket);
    worker.socket = -1;
    if (worker.pid > 0) {
        ::kill(worker.pid, SIGKILL);
        while (::waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    worker.pid = 0;
}

WorkerAnswer HashWorkers::exchange(const std::string& message, std::string& reply, HashUse use) {
    Worker* worker = nullptr;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!started_) return WorkerAnswer::Failed;
        // Other uses take none of the first `reserved_` workers; registrations take any,
        // the others' first (theirs stay free the longest).
        auto found = [&] {
            const std::size_t size = workers_.size();
            for (std::size_t k = 0; k < size; ++k) {
                // With 4 workers and 1 reserved the order is 1, 2, 3, 0: a registration reaches
                // worker 0 last, and another use skips it.
                const std::size_t i = (reserved_ + k) % size;
                if (use == HashUse::Other && i < reserved_) continue;
                Worker& candidate = workers_[i];
                if (candidate.free && !candidate.dead) {
                    worker = &candidate;
                    return true;
                }
            }
            // Ends the wait at shutdown with worker still null, which the test below turns into
            // Failed.
            return stopping_;
        };
        if (!changed_.wait_for(lock, std::chrono::seconds(30), found) || !worker)
            return WorkerAnswer::Failed;
        worker->free = false;
    }
    bool ok = ::send(worker->socket, message.data(), message.size(), MSG_NOSIGNAL) ==
              static_cast<ssize_t>(message.size());
    char buffer[1 + crypto_pwhash_STRBYTES + 1];
    ssize_t n = 0;
    if (ok) {
        ok = waitReadable(worker->socket, kAnswerMilliseconds);
        if (ok) {
            do {
                n = ::recv(worker->socket, buffer, sizeof buffer, 0);
            } while (n < 0 && errno == EINTR);
            // A timeout also ends here as a failure. That worker may still answer later, and
            // marking it dead keeps the late answer from being read as the reply to the next
            // request.
            ok = n > 0;  // 0: the worker died (its end closed)
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ok) {
            worker->free = true;
        } else {
            worker->dead = true;  // the keeper replaces it
        }
    }
    // The keeper and the requests wait on the same condition, so waking a single thread could pick
    // one that has nothing to do.
    changed_.notify_all();
    if (!ok) return WorkerAnswer::Failed;
    // n is at least 1 here. An 'F' reply fails the request but leaves the worker in service.
    reply.assign(buffer + 1, static_cast<std::size_t>(n) - 1);
    switch (buffer[0]) {
        case 'O':
            return WorkerAnswer::Ok;
        case 'M':
            return WorkerAnswer::Mismatch;
        default:
            return WorkerAnswer::Failed;
    }
}

WorkerAnswer HashWorkers::hash(std::string_view password, std::uint64_t opsLimit,
                               std::size_t memLimitBytes, std::string& out, HashUse use) {
    // Keeps the message within kMaxRequest and the length within its 32-bit field.
    if (password.size() > kHashWorkerMaxPassword) return WorkerAnswer::Failed;
    std::string message = request('H', password, opsLimit, memLimitBytes, {});
    WorkerAnswer result = exchange(message, out, use);
    sodium_memzero(message.data(), message.size());
    if (result == WorkerAnswer::Ok && out.rfind("$argon2id$", 0) != 0) return WorkerAnswer::Failed;
    // A mismatch means nothing for a new hash, so callers see Ok or Failed.
    return result == WorkerAnswer::Mismatch ? WorkerAnswer::Failed : result;
}

WorkerAnswer HashWorkers::verify(std::string_view password, const std::string& hash,
                                 HashUse use) {
    if (password.size() > kHashWorkerMaxPassword) return WorkerAnswer::Failed;
    // The limits are sent as 0 because the stored hash text names its own.
    std::string message = request('V', password, 0, 0, hash);
    std::string reply;
    WorkerAnswer result = exchange(message, reply, use);
    sodium_memzero(message.data(), message.size());
    return result;
}

std::vector<int> HashWorkers::processIds() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> ids;
    for (const Worker& worker : workers_) ids.push_back(worker.dead ? 0 : worker.pid);
    return ids;
}

unsigned HashWorkers::replaced() {
    std::lock_guard<std::mutex> lock(mutex_);
    return replaced_;
}

}  // namespace zavelle::server
