/*
 * Replays proofs in child processes and holds both ends of the conversation. On the server's side
 * replay() takes a slot and an idle or new worker; run() sends the proof and turns the answer, the
 * deadline or the exit status into a ReplayRun; then the worker returns to idle_ or is ended. On
 * the worker's side runReplayWorker() loops over proofs under a timer. A proof goes out as a
 * 64-bit length in native byte order and its bytes, and one line of JSON comes back. mutex_ guards
 * busy_ and idle_; a worker in use belongs to one replay() call.
 */
#include "proof/ReplayWorkers.h"
#include "auth/WorkerSpawn.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>

namespace zavelle::server {

namespace {

using Clock = std::chrono::steady_clock;

// The verdict's JSON is far smaller; a worker writing more is not believed.
constexpr std::size_t kMaxAnswer = 64 * 1024;

// A deadline already past gives 0, since poll() would take a negative timeout as waiting without
// end.
int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Sends all the bytes, or returns false at the deadline or on a socket error. MSG_DONTWAIT keeps a
// full buffer from blocking past the deadline; MSG_NOSIGNAL makes a closed peer an error here
// instead of a SIGPIPE, whose default action would end the server.
bool writeAll(int socket, const std::uint8_t* data, std::size_t size, Clock::time_point deadline) {
    while (size > 0) {
        pollfd poller{socket, POLLOUT, 0};
        int n = ::poll(&poller, 1, millisecondsLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

enum class Read { Done, Late, Broken };

// One line (the newline left off), Late at the deadline, Broken at the end of the stream or
// past `limit` bytes.
Read readLine(int socket, std::string& out, std::size_t limit, Clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        std::size_t end = out.find('\n');
        if (end != std::string::npos) {
            // Whatever follows the newline is dropped with it: a worker writes one line for a
            // proof.
            out.resize(end);
            return Read::Done;
        }
        // Checked between reads, so `out` can pass the limit by one buffer (4096 bytes) at most
        // before this stops it.
        if (out.size() > limit) return Read::Broken;
        pollfd poller{socket, POLLIN, 0};
        int n = ::poll(&poller, 1, millisecondsLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Read::Broken;
        if (n == 0) return Read::Late;
        ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return Read::Broken;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

// A process's processor time so far, or -1 when it is gone: its CPU clock, one system call
// (the text of /proc/PID/stat cost as much as a tenth of a replay).
std::int64_t cpuMicrosecondsOf(pid_t pid) {
    clockid_t clock{};
    timespec t{};
    if (::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &t) != 0) return -1;
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// User and system time of the whole process. The worker takes the difference around a proof,
// because the process lives on through many.
std::int64_t ownCpuMicroseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (static_cast<std::int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
           usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// This process's peak resident memory since the last reset, from one read of its status.
std::int64_t peakKiB() {
    const int file = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char text[8192];
    std::size_t size = 0;
    for (ssize_t got; size + 1 < sizeof text &&
                      (got = ::read(file, text + size, sizeof text - 1 - size)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    ::close(file);
    // The loop leaves one byte free for this zero, which strstr() needs.
    text[size] = '\0';
    // The newline in the search ties the match to the start of a line. The figure is in KiB, and
    // atoll() skips the blanks before it; without such a line the result is 0.
    const char* line = std::strstr(text, "\nVmHWM:");
    return line ? std::atoll(line + 7) : 0;
}

// Writing 5 to clear_refs makes Linux restart the peak from the memory resident now, so that
// peakKiB() speaks of one proof. When the file cannot be opened the peak simply spans earlier
// proofs as well.
void resetPeak() {
    const int file = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (file < 0) return;
    while (::write(file, "5", 1) < 0 && errno == EINTR) {
    }
    ::close(file);
}

// Waits without a deadline: an idle worker rests here until its next proof. An end of the stream
// gives false, even after part of the data.
bool readExactly(int socket, void* data, std::size_t size) {
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        ssize_t got = ::recv(socket, at, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Errors are not reported: when the server has closed its end, the worker notices at its next read
// of a size and leaves.
void writeText(int socket, const std::string& text) {
    const char* at = text.data();
    std::size_t size = text.size();
    while (size > 0) {
        ssize_t sent = ::send(socket, at, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        at += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

// The keys must be those verdictFrom() reads: it rejects the answer when one of them is missing.
nlohmann::json verdictJson(const replay::ReplayVerdict& v) {
    return {{"verified", v.verified},
            {"reason", v.reason},
            {"pass", v.pass},
            {"score", v.score},
            {"bestPass", v.bestPass},
            {"passes", v.passes},
            {"seed", v.seed},
            {"playTimeMs", v.playTimeMs},
            {"keyEvents", v.keyEvents},
            {"maxKeyEventsPerSecond", v.maxKeyEventsPerSecond},
            {"shows", v.shows},
            {"days", v.days},
            {"rulesVersion", v.rulesVersion},
            {"buildId", v.buildId},
            {"quickDialogFrames", v.quickDialogFrames},
            {"claimedScore", v.claimedScore},
            {"claimedBestPass", v.claimedBestPass}};
}

// A missing key or a value of the wrong type throws and becomes false; `v` may then be filled in
// part.
bool verdictFrom(const nlohmann::json& j, replay::ReplayVerdict& v) {
    try {
        v.verified = j.at("verified").get<bool>();
        v.reason = j.at("reason").get<std::string>();
        v.pass = j.at("pass").get<std::uint32_t>();
        v.score = j.at("score").get<std::int32_t>();
        v.bestPass = j.at("bestPass").get<std::uint32_t>();
        v.passes = j.at("passes").get<std::uint32_t>();
        v.seed = j.at("seed").get<std::uint32_t>();
        v.playTimeMs = j.at("playTimeMs").get<std::uint64_t>();
        v.keyEvents = j.at("keyEvents").get<std::uint32_t>();
        v.maxKeyEventsPerSecond = j.at("maxKeyEventsPerSecond").get<std::uint32_t>();
        v.shows = j.at("shows").get<std::uint32_t>();
        v.days = j.at("days").get<std::uint32_t>();
        v.rulesVersion = j.at("rulesVersion").get<std::uint16_t>();
        v.buildId = j.at("buildId").get<std::string>();
        v.quickDialogFrames = j.at("quickDialogFrames").get<std::uint32_t>();
        v.claimedScore = j.at("claimedScore").get<std::int32_t>();
        v.claimedBestPass = j.at("claimedBestPass").get<std::uint32_t>();
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

}  // namespace

// Settled at compile time: GCC defines __SANITIZE_ADDRESS__, Clang answers through __has_feature.
// The inner #if stands apart because a compiler without __has_feature could not parse it in the
// #elif.
bool ReplayWorkers::capsMemory() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

int runReplayWorker(int socket, int parent, const replay::ReplayLimits& limits,
                    int cpuMilliseconds) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the prctl() above sends no signal any more; the changed parent id
    // shows that case.
    if (::getppid() != parent) return 1;
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::signal(SIGPROF, SIG_DFL);
    for (;;) {
        std::uint64_t size = 0;
        if (!readExactly(socket, &size, sizeof size)) return 0;  // the server closed its end
        resetPeak();
        std::int64_t cpuBefore = ownCpuMicroseconds();
        // ITIMER_PROF counts user and system time and ends in SIGPROF, which has its default
        // action here and so kills the process. A cap of 2500 ms becomes 2 s and 500000
        // microseconds; a cap of 0 sets no timer.
        itimerval timer{};
        timer.it_value.tv_sec = cpuMilliseconds / 1000;
        timer.it_value.tv_usec = (cpuMilliseconds % 1000) * 1000;
        if (cpuMilliseconds > 0 && ::setitimer(ITIMER_PROF, &timer, nullptr) != 0) return 1;
        replay::ReplayVerdict verdict;
        bool more = true;
        if (size > limits.maxProofBytes) {
            verdict.reason =
                "the proof is larger than " + std::to_string(limits.maxProofBytes) + " bytes";
            more = false;  // its bytes are not read: the stream ends here
        } else {
            try {
                std::vector<std::uint8_t> proof(static_cast<std::size_t>(size));
                // The stream ended inside a proof, so there is nobody left to answer.
                if (size > 0 && !readExactly(socket, proof.data(), proof.size())) return 1;
                verdict = replay::replayProof(proof, limits);
            } catch (const std::bad_alloc&) {
                // An allocation beyond the address-space cap arrives as bad_alloc. run() knows
                // this line by its "capped" key.
                writeText(socket, "{\"capped\":\"memory\"}\n");
                return 3;  // a fresh worker for the next proof
            }
        }
        // An all-zero value disarms the timer, so that it covers the replay and not the writing of
        // the answer.
        itimerval off{};
        ::setitimer(ITIMER_PROF, &off, nullptr);
        nlohmann::json answer = verdictJson(verdict);
        answer["peakKiB"] = peakKiB();
        answer["cpuMicroseconds"] = ownCpuMicroseconds() - cpuBefore;
        // Bytes that are not UTF-8 are replaced, where the default handler would throw. dump()
        // escapes newlines inside strings, so the answer stays one line for readLine().
        writeText(socket,
                  answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
        if (!more) return 0;
    }
}

// At least one slot: with none, `busy_ < slots_` could never hold and each replay() would end as
// busy.
ReplayWorkers::ReplayWorkers(ReplayProgram program, ReplayCaps caps, unsigned slots)
    : program_(std::move(program)), caps_(caps), slots_(slots < 1 ? 1 : slots) {}

// Only idle workers are ended here. Calls to replay() must have returned before, since they use
// the mutex and idle_ up to their end.
ReplayWorkers::~ReplayWorkers() {
    for (Worker& worker : idle_) end(worker, nullptr, nullptr);
}

ReplayRun ReplayWorkers::replay(std::span<const std::uint8_t> proof) {
    Worker worker;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!freed_.wait_for(lock, std::chrono::milliseconds(caps_.waitMilliseconds),
                             [this] { return busy_ < slots_; })) {
            ReplayRun busy;
            busy.outcome = ReplayOutcome::Busy;
            busy.why = "every replay worker is busy";
            return busy;
        }
        ++busy_;
        // A worker is spawned only when idle_ is empty or in place of a dead one, so busy and idle
        // workers together stay within slots_.
        if (!idle_.empty()) {
            worker = idle_.back();
            idle_.pop_back();
        }
    }
    // One that ended while idle (killed from outside, say) is replaced.
    if (worker.pid > 0 && ::waitpid(worker.pid, nullptr, WNOHANG) != 0) {
        ::close(worker.socket);
        // waitpid() gives 0 for a child still running; anything else means it is reaped or gone.
        // Its pid must be forgotten, as the system may give the number to another process.
        worker = Worker{};
    }
    ReplayRun result;
    bool keep = false;
    // When spawn() fails, the result keeps its default outcome, Failed, with `why` filled in.
    if (worker.pid > 0 || spawn(worker, result.why)) keep = run(worker, proof, result);
    // run() may have ended the worker itself, which leaves pid 0.
    if (!keep && worker.pid > 0) end(worker, nullptr, nullptr);
    {
        // Slot and worker go back under one lock, so that the next caller finds the idle worker
        // along with the free slot.
        std::lock_guard<std::mutex> lock(mutex_);
        --busy_;
        if (keep) idle_.push_back(worker);
    }
    freed_.notify_one();
    return result;
}

bool ReplayWorkers::spawn(Worker& worker, std::string& why) {
    std::vector<std::string> arguments = program_.arguments;
    arguments.insert(arguments.end(), {"--parent", std::to_string(::getpid()), "--max-passes",
                                       std::to_string(caps_.limits.maxPasses), "--max-proof-bytes",
                                       std::to_string(caps_.limits.maxProofBytes), "--cpu-ms",
                                       std::to_string(caps_.cpuMilliseconds)});
    StartedWorker started;
    if (!startWorker(program_.path, arguments, SOCK_STREAM, "replay worker", started, why))
        return false;
    worker = Worker{started.pid, started.socket, 0};
    // In force before the worker has a byte of a proof: it reads one first. The processor
    // time's hard limit covers every proof a worker may take (only a privileged process may
    // raise it later); the soft limit is set for each proof.
    rlimit none{0, 0};
    rlimit cpu{cpuHardLimit(), cpuHardLimit()};
    bool capped = ::prlimit(worker.pid, RLIMIT_CORE, &none, nullptr) == 0 &&
                  ::prlimit(worker.pid, RLIMIT_FSIZE, &none, nullptr) == 0 &&
                  ::prlimit(worker.pid, RLIMIT_CPU, &cpu, nullptr) == 0;
    if (capped && capsMemory()) {
        rlimit memory{caps_.memoryBytes, caps_.memoryBytes};
        capped = ::prlimit(worker.pid, RLIMIT_AS, &memory, nullptr) == 0;
    }
    if (!capped) {
        // The && chain stops at the first prlimit() that fails, so errno is still that call's.
        why = std::string("cannot cap the replay worker: ") + std::strerror(errno);
        end(worker, nullptr, nullptr);
        return false;
    }
    return true;
}

// `status` and `run` may be null. Socket and pid are reset, so a second call does nothing.
void ReplayWorkers::end(Worker& worker, int* status, ReplayRun* run) {
    if (worker.socket >= 0) ::close(worker.socket);
    worker.socket = -1;
    // kill() with pid 0 would signal the server's whole process group.
    if (worker.pid <= 0) return;
    ::kill(worker.pid, SIGKILL);  // ended already, unless it was past its deadline
    int waitStatus = 0;
    rusage usage{};
    // Reaps the child, which would otherwise stay as a zombie, and gets the usage of this one
    // child alone.
    while (::wait4(worker.pid, &waitStatus, 0, &usage) < 0 && errno == EINTR) {
    }
    if (status) *status = waitStatus;
    if (run) {
        // The whole life's; the peak counts the server's own at the start too (the kernel
        // carries it over a spawn), so it is an upper bound.
        run->cpuMicroseconds =
            (static_cast<std::int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
            usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
        run->peakKiB = usage.ru_maxrss;
    }
    worker.pid = 0;
}

// With 2000 ms a proof this is (1000 + 2) * 2 = 2004 seconds. The cap is rounded up to whole
// seconds first, so 2500 ms counts as 3.
rlim_t ReplayWorkers::cpuHardLimit() const {
    return static_cast<rlim_t>(kProofsPerWorker + 2) *
           static_cast<rlim_t>((caps_.cpuMilliseconds + 999) / 1000);
}

// After a false return the worker may be ended already, where its status or usage was wanted, or
// still be left for replay() to end.
bool ReplayWorkers::run(Worker& worker, std::span<const std::uint8_t> proof, ReplayRun& result) {
    // Processor time: this proof's cap over what the worker used so far, in whole seconds.
    std::int64_t used = cpuMicrosecondsOf(worker.pid);
    if (used < 0) {
        result.why = "the replay worker is gone";
        return false;
    }
    // The kernel's limit counts the process's whole life, hence the sum: 1300000 microseconds used
    // and a cap of 2000 ms make 3.3 seconds, rounded up to 4.
    auto seconds = static_cast<rlim_t>((used + 1000LL * caps_.cpuMilliseconds + 999999) / 1000000);
    // Passing the soft limit brings SIGXCPU, looked for at the end of this method. It must not
    // exceed the hard limit, or prlimit() fails.
    rlimit cpu{seconds, cpuHardLimit()};
    if (::prlimit(worker.pid, RLIMIT_CPU, &cpu, nullptr) != 0) {
        result.why = std::string("cannot cap the replay worker: ") + std::strerror(errno);
        return false;
    }
    ++worker.proofs;
    // Wall time: the processor cap, and as long again for a machine that is busy.
    auto deadline = Clock::now() + std::chrono::milliseconds(2 * caps_.cpuMilliseconds + 2000);
    std::uint64_t size = proof.size();
    std::string answer;
    // Stays Broken when not even the size could be sent, so that the exit status is looked at
    // below.
    Read read = Read::Broken;
    if (writeAll(worker.socket, reinterpret_cast<const std::uint8_t*>(&size), sizeof size,
                 deadline)) {
        // A worker that refuses the size stops reading: its answer is read all the same.
        writeAll(worker.socket, proof.data(), proof.size(), deadline);
        read = readLine(worker.socket, answer, kMaxAnswer, deadline);
    }
    // Parsed without exceptions: bad JSON gives a discarded value and a missing line gives null.
    // Neither is an object, so both pass by the next two tests.
    nlohmann::json parsed =
        read == Read::Done ? nlohmann::json::parse(answer, nullptr, false) : nlohmann::json();
    // The worker exits after this line, so it is waited for here; the line has no figures, and
    // end() supplies them.
    if (parsed.is_object() && parsed.value("capped", "") == "memory") {
        end(worker, nullptr, &result);
        result.outcome = ReplayOutcome::Capped;
        result.why = "the replay went past its memory cap of " +
                     std::to_string(caps_.memoryBytes >> 20) + " MiB";
        return false;
    }
    // Replayed means that a verdict came back, which may itself be a refusal.
    if (parsed.is_object() && verdictFrom(parsed, result.verdict)) {
        result.outcome = ReplayOutcome::Replayed;
        result.peakKiB = parsed.value("peakKiB", std::int64_t{0});
        result.cpuMicroseconds = parsed.value("cpuMicroseconds", std::int64_t{0});
        // A worker that refused the size has ended: its stream is not read to the end.
        return worker.proofs < kProofsPerWorker && size <= caps_.limits.maxProofBytes;
    }
    // The worker may still be running; the SIGKILL in end() stops it.
    if (read == Read::Late) {
        end(worker, nullptr, &result);
        result.outcome = ReplayOutcome::Capped;
        result.why = "the replay went past its time limit";
        return false;
    }
    if (read == Read::Done) {  // a line, but no verdict
        end(worker, nullptr, &result);
        result.outcome = ReplayOutcome::Failed;
        result.why = "the replay worker gave no verdict";
        return false;
    }
    // Only Broken is left: the stream ended or failed, the answer grew too long, or the size could
    // not be sent. The exit status tells whether a processor cap was the cause.
    int status = 0;
    end(worker, &status, &result);
    int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // SIGPROF comes from the worker's own timer, SIGXCPU from the limit the server set above.
    if (signal == SIGXCPU || signal == SIGPROF) {
        result.outcome = ReplayOutcome::Capped;
        result.why = "the replay went past its processor time cap of " +
                     std::to_string(caps_.cpuMilliseconds) + " ms";
        return false;
    }
    result.outcome = ReplayOutcome::Failed;
    result.why = signal ? "the replay worker ended by signal " + std::to_string(signal)
                        : "the replay worker gave no verdict";
    return false;
}

}  // namespace zavelle::server
