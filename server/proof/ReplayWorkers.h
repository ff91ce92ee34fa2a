#pragma once
// Proofs replayed in worker processes, one fresh process a proof: this program started again
// with a hidden subcommand, its processor time and address space capped by the server
// (prlimit) before it is given the proof, so that a hostile proof (billions of passes
// claimed, a compression bomb, garbage) costs at most the caps and gets a refusal that names
// the cap. A fresh process a proof keeps nothing of one proof for the next. At most `slots`
// replays run at once; the rest wait a little, then are answered busy.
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

  private:
    ReplayRun run(std::span<const std::uint8_t> proof);

    ReplayProgram program_;
    ReplayCaps caps_;
    unsigned slots_;
    unsigned busy_ = 0;
    std::mutex mutex_;
    std::condition_variable freed_;
};

// The worker's side: reads one proof from `socket` (a length, then the bytes), replays it and
// writes the verdict as JSON. `parent` is the server's process id; past `cpuMilliseconds` of
// processor time the kernel ends it (SIGPROF), finer than the server's cap in whole seconds.
int runReplayWorker(int socket, int parent, const replay::ReplayLimits& limits,
                    int cpuMilliseconds);

}  // namespace zavelle::server
