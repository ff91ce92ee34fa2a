#include "proof/ReplayWorkers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>

extern char** environ;

namespace zavelle::server {

namespace {

using Clock = std::chrono::steady_clock;

// The verdict's JSON is far smaller; a worker writing more is not believed.
constexpr std::size_t kMaxAnswer = 64 * 1024;

int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

bool writeAll(int socket, const std::uint8_t* data, std::size_t size,
              Clock::time_point deadline) {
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

// Everything until the end (a worker that ends without reading all of the proof resets the
// connection: what it wrote before counts), Late at the deadline, Broken past `limit` bytes.
Read readAll(int socket, std::string& out, std::size_t limit, Clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        pollfd poller{socket, POLLIN, 0};
        int n = ::poll(&poller, 1, millisecondsLeft(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Read::Broken;
        if (n == 0) return Read::Late;
        ssize_t got = ::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return errno == ECONNRESET ? Read::Done : Read::Broken;
        }
        if (got == 0) return Read::Done;
        if (out.size() + static_cast<std::size_t>(got) > limit) return Read::Broken;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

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
    if (::getppid() != parent) return 1;
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::signal(SIGPROF, SIG_DFL);
    itimerval timer{};
    timer.it_value.tv_sec = cpuMilliseconds / 1000;
    timer.it_value.tv_usec = (cpuMilliseconds % 1000) * 1000;
    if (cpuMilliseconds > 0 && ::setitimer(ITIMER_PROF, &timer, nullptr) != 0) return 1;
    std::uint64_t size = 0;
    if (!readExactly(socket, &size, sizeof size)) return 1;
    replay::ReplayVerdict verdict;
    if (size > limits.maxProofBytes) {
        verdict.reason = "the proof is larger than " + std::to_string(limits.maxProofBytes) +
                         " bytes";
        writeText(socket, verdictJson(verdict).dump());
        return 0;
    }
    try {
        std::vector<std::uint8_t> proof(static_cast<std::size_t>(size));
        if (size > 0 && !readExactly(socket, proof.data(), proof.size())) return 1;
        verdict = replay::replayProof(proof, limits);
    } catch (const std::bad_alloc&) {
        writeText(socket, R"({"capped":"memory"})");
        return 3;
    }
    writeText(socket, verdictJson(verdict).dump(-1, ' ', false,
                                                nlohmann::json::error_handler_t::replace));
    return 0;
}

ReplayWorkers::ReplayWorkers(ReplayProgram program, ReplayCaps caps, unsigned slots)
    : program_(std::move(program)), caps_(caps), slots_(slots < 1 ? 1 : slots) {}

ReplayRun ReplayWorkers::replay(std::span<const std::uint8_t> proof) {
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
    }
    ReplayRun result = run(proof);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --busy_;
    }
    freed_.notify_one();
    return result;
}

ReplayRun ReplayWorkers::run(std::span<const std::uint8_t> proof) {
    ReplayRun result;
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        result.why = std::string("cannot make a socket pair: ") + std::strerror(errno);
        return result;
    }
    std::vector<std::string> texts{program_.path};
    for (const auto& argument : program_.arguments) texts.push_back(argument);
    texts.insert(texts.end(), {"--parent", std::to_string(::getpid()), "--max-passes",
                               std::to_string(caps_.limits.maxPasses), "--max-proof-bytes",
                               std::to_string(caps_.limits.maxProofBytes), "--cpu-ms",
                               std::to_string(caps_.cpuMilliseconds)});
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &blocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int status =
        ::posix_spawn(&pid, program_.path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(sockets[1]);
    int socket = sockets[0];
    if (status != 0) {
        ::close(socket);
        result.why = "cannot start the replay worker " + program_.path + ": " + std::strerror(status);
        return result;
    }
    // The caps are in force before the worker has a byte of the proof: it reads it first.
    rlim_t seconds = static_cast<rlim_t>((caps_.cpuMilliseconds + 999) / 1000);
    rlimit cpu{seconds, seconds + 1};
    rlimit none{0, 0};
    bool capped = ::prlimit(pid, RLIMIT_CPU, &cpu, nullptr) == 0 &&
                  ::prlimit(pid, RLIMIT_CORE, &none, nullptr) == 0 &&
                  ::prlimit(pid, RLIMIT_FSIZE, &none, nullptr) == 0;
    if (capped && capsMemory()) {
        rlimit memory{caps_.memoryBytes, caps_.memoryBytes};
        capped = ::prlimit(pid, RLIMIT_AS, &memory, nullptr) == 0;
    }
    std::string answer;
    bool answered = false;
    bool late = false;
    // Wall time: the processor cap, and as long again for a machine that is busy.
    auto deadline = Clock::now() + std::chrono::milliseconds(2 * caps_.cpuMilliseconds + 2000);
    if (capped) {
        std::uint64_t size = proof.size();
        bool sent = writeAll(socket, reinterpret_cast<const std::uint8_t*>(&size), sizeof size,
                             deadline);
        // A worker that refuses the size stops reading: its answer is read all the same.
        if (sent) writeAll(socket, proof.data(), proof.size(), deadline);
        ::shutdown(socket, SHUT_WR);
        Read read = readAll(socket, answer, kMaxAnswer, deadline);
        answered = read == Read::Done;
        late = read == Read::Late;
    }
    ::close(socket);
    ::kill(pid, SIGKILL);  // ended already, but for a worker past its deadline
    int waitStatus = 0;
    rusage usage{};
    while (::wait4(pid, &waitStatus, 0, &usage) < 0 && errno == EINTR) {
    }
    result.cpuMicroseconds =
        (static_cast<std::int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    result.peakKiB = usage.ru_maxrss;
    if (!capped) {
        result.why = std::string("cannot cap the replay worker: ") + std::strerror(errno);
        return result;
    }
    int signal = WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0;
    if (signal == SIGXCPU || signal == SIGPROF ||
        (signal == SIGKILL && result.cpuMicroseconds >= 1000LL * caps_.cpuMilliseconds)) {
        result.outcome = ReplayOutcome::Capped;
        result.why = "the replay went past its processor time cap of " +
                     std::to_string(caps_.cpuMilliseconds) + " ms";
        return result;
    }
    if (late) {
        result.outcome = ReplayOutcome::Capped;
        result.why = "the replay went past its time limit";
        return result;
    }
    nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
    if (answered && parsed.is_object() && parsed.value("capped", "") == "memory") {
        result.outcome = ReplayOutcome::Capped;
        result.why = "the replay went past its memory cap of " +
                     std::to_string(caps_.memoryBytes >> 20) + " MiB";
        return result;
    }
    if (!answered || !parsed.is_object() || !verdictFrom(parsed, result.verdict)) {
        result.why = signal ? "the replay worker ended by signal " + std::to_string(signal)
                            : "the replay worker gave no verdict";
        return result;
    }
    result.outcome = ReplayOutcome::Replayed;
    return result;
}

}  // namespace zavelle::server
