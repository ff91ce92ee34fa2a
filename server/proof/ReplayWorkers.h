#pragma once
// Proofs replayed in worker processes: this program started again with a hidden subcommand,
// single-threaded, its address space capped by the server (prlimit) from its start and its
// processor time capped for each proof (the server's prlimit in whole seconds over what the
// worker used so far, the worker's own timer in milliseconds), so that a hostile proof
// (billions of passes claimed, a compression bomb, garbage) costs at most the caps and gets
// a refusal that names the cap. A worker is kept for the next proof (starting one costs as
// much processor time as replaying ten days) until it has replayed `kProofsPerWorker`, went
// past a cap or answered wrongly: then it is ended and a fresh one started when needed. At
// most `slots` replays run at once; the rest wait a little, then are answered busy.
#include <sys/resource.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "replay/Replayer.h"

namespace zavelle::server {

struct ReplayProgram {
    std::string path;                    // e.g. /proc/self/exe
    std::vector<std::string> arguments;  // the hidden subcommand
};

struct ReplayCaps {
    int cpuMilliseconds = 2000;  // processor time (the kernel counts whole seconds: rounded up)
    std::size_t memoryBytes = 256u << 20;  // address space (not set under AddressSanitizer)
    replay::ReplayLimits limits;
    int waitMilliseconds = 10000;  // for a free slot
};

enum class ReplayOutcome {
    Replayed,  // `verdict` is the replayer's
    Capped,    // the worker went past a cap: `why` says which
    Busy,      // no slot within the wait
    Failed,    // the worker could not be started or answered nonsense: `why`
};

struct ReplayRun {
    ReplayOutcome outcome = ReplayOutcome::Failed;
    replay::ReplayVerdict verdict;
    std::string why;
    std::int64_t cpuMicroseconds = 0;  // the worker's processor time
    std::int64_t peakKiB = 0;          // the worker's peak resident memory
};

class ReplayWorkers {
  public:
    ReplayWorkers(ReplayProgram program, ReplayCaps caps, unsigned slots);

    ReplayRun replay(std::span<const std::uint8_t> proof);

    const ReplayCaps& caps() const { return caps_; }
    // Whether the address-space cap is set (not under AddressSanitizer, whose shadow memory
    // needs terabytes of address space).
    static bool capsMemory();

    ~ReplayWorkers();
    ReplayWorkers(const ReplayWorkers&) = delete;
    ReplayWorkers& operator=(const ReplayWorkers&) = delete;

    static constexpr unsigned kProofsPerWorker = 1000;

  private:
    struct Worker {
        pid_t pid = 0;
        int socket = -1;
        unsigned proofs = 0;
    };
    bool spawn(Worker& worker, std::string& why);
    rlim_t cpuHardLimit() const;
    // Ended and waited for; its status and (into `run`) its processor time and peak memory.
    void end(Worker& worker, int* status, ReplayRun* run);
    // False when the worker is to be ended.
    bool run(Worker& worker, std::span<const std::uint8_t> proof, ReplayRun& result);

    ReplayProgram program_;
    ReplayCaps caps_;
    unsigned slots_;
    unsigned busy_ = 0;
    std::vector<Worker> idle_;
    std::mutex mutex_;
    std::condition_variable freed_;
};

// The worker's side: reads proofs from `socket` (a length, then the bytes), replays each and
// writes its verdict as one line of JSON, until the socket closes. `parent` is the server's
// process id; past `cpuMilliseconds` of processor time on one proof the kernel ends it
// (SIGPROF), finer than the server's cap in whole seconds.
int runReplayWorker(int socket, int parent, const replay::ReplayLimits& limits,
                    int cpuMilliseconds);

}  // namespace zavelle::server
