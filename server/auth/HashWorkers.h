#pragma once
// Password hashes computed in worker processes. Each worker is this program started again
// with a hidden subcommand: single-threaded, in an address space of its own. (Argon2 maps and
// unmaps its memory area for every hash; in one process with many threads those calls queue
// on the address space's lock and flush the other threads' TLBs, so the hash did not scale
// over threads.) Requests travel over a socket pair: the password is never on a command line,
// in the environment or in a log. A worker that dies is replaced and its request fails (never
// a match). Workers end with the server: their socket closes (EOF), and they ask the kernel
// for SIGKILL should the server die first.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zavelle::server {

struct HashWorkerProgram {
    std::string path;                    // e.g. /proc/self/exe
    std::vector<std::string> arguments;  // the hidden subcommand
};

enum class WorkerAnswer { Ok, Mismatch, Failed };

// Who asks: the game's registrations have workers of their own.
enum class HashUse { Registration, Other };

class HashWorkers {
  public:
    HashWorkers() = default;
    ~HashWorkers();
    HashWorkers(const HashWorkers&) = delete;
    HashWorkers& operator=(const HashWorkers&) = delete;

    // Start `count` workers, the first `reserved` of them for registrations only (other
    // uses wait for one of the rest); false with `error` when the first cannot start.
    bool start(const HashWorkerProgram& program, unsigned count, std::string& error,
               unsigned reserved = 0);

    WorkerAnswer hash(std::string_view password, std::uint64_t opsLimit, std::size_t memLimitBytes,
                      std::string& out, HashUse use = HashUse::Other);
    WorkerAnswer verify(std::string_view password, const std::string& hash,
                        HashUse use = HashUse::Other);

    // The workers' process ids now (0 for one being replaced).
    std::vector<int> processIds();
    // Workers replaced since the start.
    unsigned replaced();

  private:
    struct Worker {
        int pid = 0;
        int socket = -1;
        bool free = false;
        bool dead = true;
    };
    WorkerAnswer exchange(const std::string& request, std::string& reply, HashUse use);
    bool spawn(Worker& worker, std::string& error);
    void bury(Worker& worker);
    void keeper();

    HashWorkerProgram program_;
    std::vector<Worker> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread keeper_;
    bool started_ = false;
    bool stopping_ = false;
    bool firstDone_ = false;
    std::string firstError_;
    unsigned replaced_ = 0;
    unsigned reserved_ = 0;
};

// The worker's side: answers the requests on `socket` until it closes. `parent` is the
// server's process id (the worker ends at once if it is no longer its parent).
int runHashWorker(int socket, int parent);

// The largest password the workers take (a request body is far smaller).
inline constexpr std::size_t kHashWorkerMaxPassword = 64 * 1024;

}  // namespace zavelle::server
