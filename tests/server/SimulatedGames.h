#pragma once
// Simulated games for the server's proof checks: one from a seed ticket, an idle title; and
// proofs held in strings, as the reader and the replayer take them.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "online/SeedTicket.h"
#include "replay/ProofFormat.h"

namespace zavelle::server::test {

// The careful bot's game of several days from the ticket's seed, in this process: its proof.
std::string ticketedGame(const online::SeedTicket& ticket);

// The proof of `passes` passes on the title screen with no key pressed (seed 0).
std::string idleGame(std::uint32_t passes);

// Crafted from an idle title's proof: `passes` passes in one key run, every state hash right
// and a build id of the longest, as large as `maxBytes` lets the hashes make it when
// `passes` is 0. With `withHashes` false, the same claim without a hash.
std::vector<std::uint8_t> idleBomb(std::size_t maxBytes, std::uint32_t passes = 0,
                                   bool withHashes = true);

// The bytes of a proof held in a string.
inline std::span<const std::uint8_t> bytesOf(const std::string& proof) {
    return {reinterpret_cast<const std::uint8_t*>(proof.data()), proof.size()};
}

// `bytes` read as a proof, with no limits, into `proof`; a failure naming the reader's
// reason when they do not read.
inline ::testing::AssertionResult readsAsProof(const std::string& bytes, replay::Proof& proof) {
    std::string error;
    if (replay::readProof(bytesOf(bytes), {}, proof, error)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the proof does not read: " << error;
}

}  // namespace zavelle::server::test
