// The replayer on the rules alone: rules-only passes a second on one core, the CPU time of
// verifying a ten-day game, and the peak memory of a process that replays one proof. The
// proof is the tests' checked-in careful-bot game of ten days (13600 passes); the reference is
// the same game on the simulator, the whole program, from the key script beside the proof.
//   bench_replay [ROUNDS [PROOF]]      figures
//   bench_replay --once PROOF          (internal) replay once and exit, for the memory figure
//   bench_replay --idle PROOF          (internal) read the proof only, the memory reference
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Paired.h"
#include "platform/headless/KeyScript.h"
#include "replay/Replayer.h"
#include "shell/Shell.h"
#include "sim/Simulator.h"

namespace {

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Peak resident memory of a child running this program with `mode`, in MB.
double childPeakMb(const char* self, const char* mode, const std::string& proof) {
    const pid_t pid = fork();
    if (pid == 0) {
        execl(self, self, mode, proof.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string defaultProof =
        std::string(ZAVELLE_SOURCE_DIR) + "/tests/replay/data/careful-bot-seed7.proof";
    if (argc == 3 && (std::string(argv[1]) == "--once" || std::string(argv[1]) == "--idle")) {
        const std::vector<std::uint8_t> proof = readBytes(argv[2]);
        if (std::string(argv[1]) == "--idle") return proof.empty() ? 1 : 0;
        return zavelle::replay::replayProof(proof).verified ? 0 : 1;
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 11;
    const std::string path = argc > 2 ? argv[2] : defaultProof;
    const std::vector<std::uint8_t> proof = readBytes(path);
    const zavelle::replay::ReplayVerdict first = zavelle::replay::replayProof(proof);
    if (!first.verified) {
        std::fprintf(stderr, "bench_replay: %s does not verify: %s\n", path.c_str(),
                     first.reason.c_str());
        return 1;
    }
    // The key script beside the proof plays the same game on the simulator.
    zavelle::platform::headless::KeyScript script;
    std::string error;
    const std::string keysPath = path.substr(0, path.rfind('.')) + ".keys";
    if (!script.load(keysPath, error)) {
        std::fprintf(stderr, "bench_replay: %s\n", error.c_str());
        return 1;
    }
    std::printf("proof %s: %zu bytes, %u passes, %u days, score %d\n", path.c_str(),
                proof.size(), first.passes, first.days, first.score);

    // Each round: the replay (CPU time of one thread, which is all it uses), and as the
    // reference the same game on the simulator, the whole program with its drawing.
    std::vector<double> replayMs, passesPerSecond, simMs, ratio;
    for (int round = 0; round < rounds; ++round) {
        double replay = 0, sim = 0;
        for (int half = 0; half < 2; ++half) {
            if ((round + half) % 2 == 0) {
                const double start = cpuSeconds();
                const auto v = zavelle::replay::replayProof(proof);
                replay = cpuSeconds() - start;
                if (!v.verified) return 1;
            } else {
                // The same game from its key script, start-up not timed.
                zavelle::sim::Simulator simulator(first.seed);
                simulator.setScript(script);
                simulator.setCaptureFrames(false);
                simulator.startUp();
                const double start = cpuSeconds();
                for (std::uint32_t pass = 0; pass < first.passes; ++pass) simulator.step();
                sim = cpuSeconds() - start;
                if (simulator.shell().bestScore().get() != first.score) return 1;
            }
        }
        replayMs.push_back(replay * 1000);
        passesPerSecond.push_back(first.passes / replay / 1e6);
        simMs.push_back(sim * 1000);
        ratio.push_back(sim / replay);
    }
    bench::printHeader("figure");
    bench::printSpread("replay, million passes a second (one core)", bench::spreadOf(passesPerSecond),
                       "goal >= 1.0");
    bench::printSpread("verify the ten-day game, CPU ms", bench::spreadOf(replayMs), "goal <= 25");
    bench::printSpread("simulator, same passes, CPU ms", bench::spreadOf(simMs), "reference");
    bench::printSpread("simulator / replay", bench::spreadOf(ratio), "x");

    std::vector<double> peak, idle;
    for (int round = 0; round < 5; ++round) {
        peak.push_back(childPeakMb(argv[0], "--once", path));
        idle.push_back(childPeakMb(argv[0], "--idle", path));
    }
    bench::printSpread("replay process, peak resident MB", bench::spreadOf(peak), "goal <= 64");
    bench::printSpread("same process reading the proof only, MB", bench::spreadOf(idle),
                       "reference");
    return 0;
}
