// Registration load on a running zavelle-server: CLIENTS threads, each with its own kept-alive
// connection, post the game's form (built by the game's own code) for their member as fast as
// the server answers (or, with --rate R, R a second in all), until REQUESTS answers or SECONDS
// have passed. Prints the rate and the
// latency percentiles; with --acked FILE, writes the marker (f5) of every acknowledged
// registration, one a line, as it is acknowledged. With --proof FILE every registration
// claims the proof's best score and, when the answer names a proof link, posts the proof
// there: a registration then counts once its proof is answered "verified", its latency
// from the form's post to that answer; the proof's own post is timed apart too.
//
// Without a server: --hash-capacity THREADS, the password hashes a second; --replay-capacity
// THREADS --proof FILE --workers ZAVELLE_SERVER, the proof replayed by the server's own replay
// workers (one slot a thread) as fast as they answer, against the same replay in this
// process: what a proof costs the server besides the replay itself.
#include <httplib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "auth/Passwords.h"
#include "gamecode/GameCode.h"
#include "proof/ReplayWorkers.h"
#include "replay/ProofFormat.h"
#include "replay/Replayer.h"

namespace game = zavelle::server::game;

namespace {

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    int clients = 64;
    long requests = 2000;
    double seconds = 30;
    std::string members;  // file: EMAIL PASSWORD a line
    std::string program;  // the program file whose checksum and size the forms carry
    std::string acked;
    // --hash-capacity: no server; THREADS threads hash with these limits for SECONDS.
    int hashThreads = 0;
    int replayThreads = 0;  // --replay-capacity
    double rate = 0;  // --rate: requests a second in all, spread over the clients (0: at once)
    std::uint64_t opsLimit = 5;
    std::size_t memKiB = 7168;
    std::string workers;  // --workers PROGRAM: hash in zavelle-server's worker processes
    std::string proof;    // --proof FILE: post it after each registration
};

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string name = argv[i], value = argv[i + 1];
        if (name == "--port")
            options.port = std::stoi(value);
        else if (name == "--host")
            options.host = value;
        else if (name == "--clients")
            options.clients = std::stoi(value);
        else if (name == "--requests")
            options.requests = std::stol(value);
        else if (name == "--seconds")
            options.seconds = std::stod(value);
        else if (name == "--members")
            options.members = value;
        else if (name == "--program")
            options.program = value;
        else if (name == "--acked")
            options.acked = value;
        else if (name == "--rate")
            options.rate = std::stod(value);
        else if (name == "--hash-capacity")
            options.hashThreads = std::stoi(value);
        else if (name == "--replay-capacity")
            options.replayThreads = std::stoi(value);
        else if (name == "--workers")
            options.workers = value;
        else if (name == "--proof")
            options.proof = value;
        else if (name == "--ops")
            options.opsLimit = std::stoull(value);
        else if (name == "--mem-kib")
            options.memKiB = std::stoul(value);
        else
            return false;
    }
    if (options.hashThreads > 0) return true;
    if (options.replayThreads > 0) return !options.proof.empty() && !options.workers.empty();
    return options.port > 0 && options.clients > 0 && !options.members.empty();
}

// How many password hashes a second the machine gives right now, with no server around.
int hashCapacity(const Options& options) {
    std::string error;
    if (!zavelle::server::Passwords::initialise(error)) return 1;
    // The limit is given in KiB and passed on in bytes: 7168 << 10 is 7340032.
    zavelle::server::Passwords passwords({options.opsLimit, options.memKiB << 10},
                                         static_cast<unsigned>(options.hashThreads));
    if (!options.workers.empty() &&
        !passwords.startWorkers({options.workers, {"hash-worker"}}, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::atomic<long> done{0};
    auto start = std::chrono::steady_clock::now();
    // The seconds may be a fraction, so they are cast to the clock's own ticks before being added
    // to a time point.
    auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(options.seconds));
    std::vector<std::thread> threads;
    for (int t = 0; t < options.hashThreads; ++t)
        threads.emplace_back([&] {
            std::string hash;
            // The deadline is tested only between hashes. One that began in time may finish late
            // and still counts, which is why the rate is divided by the time measured after the
            // joins and not by the seconds asked for.
            while (std::chrono::steady_clock::now() < deadline)
                if (passwords.hash("password", hash)) ++done;
        });
    for (auto& thread : threads) thread.join();
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("hash capacity: %d %s, opslimit %llu, memlimit %zu KiB: %.1f hashes/s\n",
                options.hashThreads, options.workers.empty() ? "threads" : "worker processes",
                static_cast<unsigned long long>(options.opsLimit), options.memKiB,
                static_cast<double>(done) / elapsed);
    return 0;
}

std::int64_t processCpuMicroseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (static_cast<std::int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 +
           usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

// Replays through the workers for SECONDS, then as many in this process on one thread: the
// rate, this process's processor time a replay (the server's side of the exchange) and the
// workers' own a replay, and the in-process replay's time as the reference.
int replayCapacity(const Options& options) {
    std::ifstream file(options.proof, std::ios::binary);
    const std::vector<std::uint8_t> proof((std::istreambuf_iterator<char>(file)), {});
    const zavelle::replay::ReplayVerdict reference = zavelle::replay::replayProof(proof);
    if (!reference.verified) {
        std::fprintf(stderr, "%s: %s\n", options.proof.c_str(), reference.reason.c_str());
        return 1;
    }
    zavelle::server::ReplayWorkers workers({options.workers, {"replay-worker"}}, {},
                                           static_cast<unsigned>(options.replayThreads));
    // Every worker started before the clock runs (a start costs as much as a replay), each by
    // the thread that goes on to use it: a worker ends with the thread that started it.
    std::mutex mutex;
    std::condition_variable changed;
    int warm = 0;
    bool go = false;
    std::atomic<long> done{0}, failed{0};
    std::atomic<std::int64_t> workerCpu{0};
    std::chrono::steady_clock::time_point start, deadline;
    std::vector<std::thread> threads;
    for (int t = 0; t < options.replayThreads; ++t)
        threads.emplace_back([&] {
            workers.replay(proof);
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++warm;
                changed.notify_all();
                changed.wait(lock, [&] { return go; });
            }
            while (std::chrono::steady_clock::now() < deadline) {
                const zavelle::server::ReplayRun run = workers.replay(proof);
                if (run.outcome == zavelle::server::ReplayOutcome::Replayed &&
                    run.verdict.verified) {
                    ++done;
                    workerCpu += run.cpuMicroseconds;
                } else if (failed++ == 0) {
                    std::fprintf(stderr, "a replay failed: %s%s\n", run.why.c_str(),
                                 run.verdict.reason.c_str());
                }
            }
        });
    std::int64_t cpuBefore = 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return warm == options.replayThreads; });
        cpuBefore = processCpuMicroseconds();
        start = std::chrono::steady_clock::now();
        deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(options.seconds));
        go = true;
    }
    changed.notify_all();
    for (auto& thread : threads) thread.join();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double serverCpu = static_cast<double>(processCpuMicroseconds() - cpuBefore);
    const long replays = std::max(1L, done.load());
    const long inProcess = std::min(replays, 2000L);
    const std::int64_t inBefore = processCpuMicroseconds();
    for (long i = 0; i < inProcess; ++i)
        if (!zavelle::replay::replayProof(proof).verified) return 1;
    const double inProcessCpu = static_cast<double>(processCpuMicroseconds() - inBefore);
    std::printf("replay capacity: %d workers: %.1f replays/s, failed %ld; a replay: server "
                "CPU %.1f us, worker CPU %.1f us (its own count); in process %.1f us\n",
                options.replayThreads, static_cast<double>(done) / elapsed, failed.load(),
                serverCpu / replays, static_cast<double>(workerCpu) / replays,
                inProcessCpu / inProcess);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: zavelle-server-load --port N --members FILE [--host H] [--clients 64] "
                     "[--requests 2000] [--seconds 30] [--rate R] [--program FILE] [--acked FILE]\n"
                     "       zavelle-server-load --hash-capacity THREADS [--seconds S] [--ops N] "
                     "[--mem-kib N] [--workers ZAVELLE_SERVER]\n"
                     "       zavelle-server-load --replay-capacity THREADS --proof FILE "
                     "--workers ZAVELLE_SERVER [--seconds S]\n");
        return 2;
    }
    if (options.hashThreads > 0) return hashCapacity(options);
    if (options.replayThreads > 0) return replayCapacity(options);
    std::vector<std::pair<std::string, std::string>> members;
    std::ifstream list(options.members);
    for (std::string email, password; list >> email >> password;)
        members.emplace_back(email, password);
    if (members.empty()) {
        std::fprintf(stderr, "no members in %s\n", options.members.c_str());
        return 2;
    }
    game::ProgramChecksum program;
    if (!options.program.empty() && !game::programChecksum(options.program, program)) {
        std::fprintf(stderr, "cannot read %s\n", options.program.c_str());
        return 2;
    }
    game::FieldKey key = game::defaultFieldKey();
    std::string proof;
    int proofScore = 0;
    if (!options.proof.empty()) {
        std::ifstream file(options.proof, std::ios::binary);
        proof.assign(std::istreambuf_iterator<char>(file), {});
        zavelle::replay::Proof parsed;
        std::string error;
        if (!zavelle::replay::readProof(
                {reinterpret_cast<const std::uint8_t*>(proof.data()), proof.size()}, {}, parsed,
                error)) {
            std::fprintf(stderr, "%s: %s\n", options.proof.c_str(), error.c_str());
            return 2;
        }
        proofScore = parsed.bestScore;
    }

    std::atomic<long> issued{0};
    std::mutex mutex;
    std::vector<double> latencies;
    std::vector<double> proofLatencies;  // the proof's post alone
    long failures = 0;
    std::FILE* acked = options.acked.empty() ? nullptr : std::fopen(options.acked.c_str(), "w");
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(options.seconds));

    std::vector<std::thread> threads;
    for (int c = 0; c < options.clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client(options.host, options.port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);  // as libcurl, the game's transport, does
            client.set_connection_timeout(10);
            client.set_read_timeout(30);
            const auto& [email, password] = members[static_cast<std::size_t>(c) % members.size()];
            std::vector<double> mine, myProofs;
            long myFailures = 0;
            for (long sequence = 0;; ++sequence) {
                long number = issued.fetch_add(1);
                if (number >= options.requests || std::chrono::steady_clock::now() >= deadline)
                    break;
                // With --rate the k-th request is due at start + k / rate, and its time counts
                // from then: a server that falls behind shows in the latency.
                auto due = std::chrono::steady_clock::now();
                if (options.rate > 0) {
                    due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(static_cast<double>(number) /
                                                                    options.rate));
                    std::this_thread::sleep_until(due);
                }
                game::GameForm form;
                form.userName = email;
                form.password = password;
                form.score = 100 + static_cast<int>((c * 7919 + sequence * 104729) % 5000);
                form.playTimeAtBest = c * 1000000 + static_cast<int>(sequence);  // the marker
                form.totalPlayTime = form.playTimeAtBest;
                if (!proof.empty()) {
                    form.score = proofScore;
                    form.totalPlayTime = 0;  // as the game sends it
                }
                // Another run of the driver sends other registrations (each is stored once).
                form.machineSpeed = 100000 + static_cast<int>(::getpid() % 900000);
                form.systemDescription = "CPU INTEL PENTIUM Ver 4.10 Build 0";
                form.program = program;
                form.computerId =
                    "00000000-0000-0000-0000-0000000000" + std::to_string(10 + c % 90);
                std::string body = game::buildGameForm(form, key);
                auto sent = options.rate > 0 ? due : std::chrono::steady_clock::now();
                auto result = client.Post("/r0005.asp", body, "application/x-www-form-urlencoded");
                bool ok = result && result->status == 200 && !result->body.empty() &&
                          (result->body[0] == '0' || result->body[0] == '1');
                if (ok && !proof.empty()) {
                    std::size_t at = result->body.find("\r\nproof ");
                    ok = at != std::string::npos;
                    if (ok) {
                        std::string path = result->body.substr(at + 8);
                        path = path.substr(0, path.find('\r'));
                        const auto posted = std::chrono::steady_clock::now();
                        auto answer = client.Post(path.c_str(), proof, "application/octet-stream");
                        ok = answer && answer->status == 200 && answer->body == "verified\n";
                        if (ok)
                            myProofs.push_back(std::chrono::duration<double, std::milli>(
                                                   std::chrono::steady_clock::now() - posted)
                                                   .count());
                    }
                }
                double ms = std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - sent)
                                .count();
                if (!ok) {
                    ++myFailures;
                    continue;
                }
                mine.push_back(ms);
                if (acked) {
                    std::lock_guard<std::mutex> lock(mutex);
                    std::fprintf(acked, "%d\n", form.playTimeAtBest);
                    std::fflush(acked);
                }
            }
            std::lock_guard<std::mutex> lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
            proofLatencies.insert(proofLatencies.end(), myProofs.begin(), myProofs.end());
            failures += myFailures;
        });
    }
    for (auto& thread : threads) thread.join();
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (acked) std::fclose(acked);

    std::sort(latencies.begin(), latencies.end());
    std::sort(proofLatencies.begin(), proofLatencies.end());
    auto percentileOf = [](const std::vector<double>& sorted, double p) {
        if (sorted.empty()) return 0.0;
        std::size_t index =
            static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
        return sorted[index];
    };
    auto percentile = [&](double p) { return percentileOf(latencies, p); };
    std::printf(
        "clients %d, acknowledged %zu, failed %ld, %.2f s: %.1f registrations/s; "
        "latency ms p50 %.1f p90 %.1f p99 %.1f max %.1f\n",
        options.clients, latencies.size(), failures, elapsed,
        static_cast<double>(latencies.size()) / elapsed, percentile(0.50), percentile(0.90),
        percentile(0.99), latencies.empty() ? 0.0 : latencies.back());
    if (!proofLatencies.empty())
        std::printf("the proofs' posts alone: latency ms p50 %.1f p99 %.1f\n",
                    percentileOf(proofLatencies, 0.50), percentileOf(proofLatencies, 0.99));
    return latencies.empty() ? 1 : 0;
}
