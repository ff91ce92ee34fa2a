#include "SimulatedGames.h"

#include <cstdint>
#include <vector>

#include "replay/ProofFormat.h"
#include "shell/Shell.h"
#include "sim/Simulator.h"
#include "support/CarefulBot.h"

namespace zavelle::server::test {

// The careful bot for 4000 passes, then no key until the game is over.
std::string ticketedGame(const online::SeedTicket& ticket) {
    sim::Simulator sim(7);
    sim.setCaptureFrames(false);
    sim.startUp();
    sim.shell().useSeedTicket(ticket);
    testing::CarefulBot bot;
    for (std::uint32_t pass = 0; pass < 5200; ++pass) bot.step(sim, pass < 4000);
    const std::vector<std::uint8_t> bytes = sim.shell().recorder().proofBytes();
    return std::string(bytes.begin(), bytes.end());
}

std::string idleGame(std::uint32_t passes) {
    sim::Simulator sim(0);
    sim.setCaptureFrames(false);
    sim.startUp();
    for (std::uint32_t pass = 0; pass < passes; ++pass) sim.step();
    const std::vector<std::uint8_t> bytes = sim.shell().recorder().proofBytes();
    return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> idleBomb(std::size_t maxBytes, std::uint32_t passes, bool withHashes) {
    const std::string idle = idleGame(2 * replay::kHashInterval);
    replay::Proof proof;
    if (!readsAsProof(idle, proof) || proof.keyRuns.size() != 1 || proof.hashes.size() != 2 ||
        proof.hashes[0] != proof.hashes[1])
        return {};  // the idle title is no longer one key run with one state
    proof.buildId.assign(replay::kMaxBuildIdLength, 'z');
    // What is not a hash takes fewer than 128 bytes.
    if (passes == 0)
        passes = static_cast<std::uint32_t>((maxBytes - 128) / 4 * replay::kHashInterval);
    proof.passes = proof.frames = proof.keyRuns[0].passes = passes;
    proof.hashes.assign(withHashes ? passes / replay::kHashInterval : 0, proof.hashes[0]);
    return replay::writeProof(proof);
}

}  // namespace zavelle::server::test
