// The simulator on a played game: the committed key script of a bot's seven days with shows
// (bench/data/bot-7days.keys, seed 7) replayed through the key-script parser, pass by pass as
// zavelle-sim runs it, without and with the trace (one JSON line a pass, written to
// /dev/null). A pass stands for 40 ms, so x real time = passes / seconds / 25. Reference: the
// same replay with the headless window converting every presented frame to RGB (what
// zavelle-sim did until it turned that copy off). Each round replays the whole script once in
// every variant, on a fresh program, in rotating order; start-up is not timed.
//   bench_sim [ROUNDS [KEYS SEED PASSES]]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "Paired.h"
#include "platform/headless/KeyScript.h"
#include "sim/Simulator.h"

namespace {

using zavelle::platform::headless::KeyScript;
using zavelle::sim::Simulator;

struct Variant {
    const char* name;
    bool trace;
    bool capture;
};

constexpr Variant kVariants[] = {
    {"no trace", false, false},
    {"trace", true, false},
    {"no trace, RGB copy of every frame (before)", false, true},
};

struct Replay {
    double seconds = 0;
    std::uint32_t passes = 0;
    std::int32_t day = 0;
    std::int32_t money = 0;
    bool gameOver = false;
};

Replay replay(const KeyScript& script, std::uint32_t seed, std::uint32_t passes, const Variant& v) {
    auto sim = std::make_unique<Simulator>(seed);
    sim->setScript(script);
    sim->setCaptureFrames(v.capture);
    sim->startUp();
    std::ofstream sink;
    zavelle::sim::TraceJson json;
    if (v.trace) sink.open("/dev/null", std::ios::binary);
    Replay r;
    const auto start = std::chrono::steady_clock::now();
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
        if (!sim->step()) break;
        if (v.trace) sink << json.line(sim->snapshot()) << '\n';
        ++r.passes;
    }
    sink.flush();
    r.seconds = bench::secondsSince(start);
    const zavelle::sim::TraceRecord last = sim->snapshot();
    r.day = last.day;
    r.money = last.money;
    r.gameOver = last.gameOver;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const bool own = argc > 4;
    const std::string path = own ? argv[2] : ZAVELLE_BENCH_DATA "/bot-7days.keys";
    const auto seed = static_cast<std::uint32_t>(own ? std::strtoul(argv[3], nullptr, 10) : 7);
    const auto passes = static_cast<std::uint32_t>(own ? std::strtoul(argv[4], nullptr, 10) : 8700);
    KeyScript script;
    std::string error;
    if (!script.load(path, error)) {
        std::fprintf(stderr, "bench_sim: %s\n", error.c_str());
        return 2;
    }

    constexpr std::size_t kCount = std::size(kVariants);
    std::vector<double> speed[kCount], ratioNoTrace, ratioTrace;
    Replay last;
    for (int round = 0; round < rounds; ++round) {
        double seconds[kCount] = {};
        for (std::size_t k = 0; k < kCount; ++k) {
            const std::size_t i = (k + static_cast<std::size_t>(round)) % kCount;
            const Replay r = replay(script, seed, passes, kVariants[i]);
            seconds[i] = r.seconds / r.passes;
            speed[i].push_back(r.passes / r.seconds / 25.0);
            last = r;
        }
        ratioNoTrace.push_back(seconds[0] / seconds[2]);
        ratioTrace.push_back(seconds[1] / seconds[0]);
    }
    std::printf(
        "bench_sim: %s (seed %u), %u passes a replay, ends on day %d with money %d%s; "
        "%d rounds, %u cores\n\n",
        path.c_str(), seed, last.passes, last.day, last.money, last.gameOver ? " (game over)" : "",
        rounds, bench::coreCount());
    bench::printHeader("x real time (a pass = 40 ms)");
    bench::printSpread(kVariants[0].name, bench::spreadOf(speed[0]), "goal >= 3000");
    bench::printSpread(kVariants[1].name, bench::spreadOf(speed[1]), "goal >= 2000");
    bench::printSpread(kVariants[2].name, bench::spreadOf(speed[2]), "reference");
    std::printf("\n");
    bench::printHeader("time a pass, paired in each round");
    bench::printSpread("no trace / RGB copy of every frame", bench::spreadOf(ratioNoTrace), "");
    bench::printSpread("trace / no trace", bench::spreadOf(ratioTrace), "");
    return 0;
}
