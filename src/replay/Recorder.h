#pragma once
// Records the proof of a score as the program plays: the shell tells it each pass's begin
// and end, each game frame's clock, the commands dispatched, the minimized passes, a resume
// and an accepted registration; the key reads come through its key-state reader, which
// answers as the backend's and keeps each answer.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/KeyState.h"
#include "replay/ProofFormat.h"

namespace zavelle::replay {

class Recorder {
  public:
    Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // A new recording from the game's construction, `seed` being the clock then. `keys` is
    // the backend's key state; the key reads must go through keyReader() from now on.
    void start(std::uint32_t seed, platform::KeyState* keys);
    bool started() const { return started_; }
    // What the game reads the keys through while recording; null when there are no keys.
    platform::KeyState* keyReader();
    platform::KeyState* backendKeys() const { return keys_; }

    void beginPass();
    void frame(std::uint32_t frameTime);
    void command(std::uint16_t id);
    void minimizedPass();
    void resumed(std::uint32_t skippedMs);
    void newBest(std::int32_t score);
    void registrationAccepted();
    // The game's random numbers start again from a seed ticket's seed at a game's start, in
    // this pass; one ticket a recording (a second is not kept).
    void reseed(const std::string& ticket, std::uint32_t seed);
    // `gameHash`: the game's state hash after the pass; `bestScore`: the run's best.
    void endPass(std::uint32_t gameHash, std::int32_t bestScore);

    std::uint32_t passes() const { return proof_.passes; }
    // The proof so far; a pass under way counts with the key reads it has made.
    Proof proof() const;
    std::vector<std::uint8_t> proofBytes() const { return writeProof(proof()); }

  private:
    class Reader : public platform::KeyState {
      public:
        explicit Reader(Recorder& owner) : owner_(owner) {}
        bool query(int virtualKey) override;
        bool mainWindowInFront() override;

      private:
        Recorder& owner_;
    };
    bool keep(bool answer);
    static void addRun(std::vector<Proof::KeyRun>& runs, const Proof::KeyRun& pass);

    Reader reader_{*this};
    platform::KeyState* keys_ = nullptr;
    Proof proof_;  // the passes that have ended
    bool started_ = false;
    bool inPass_ = false;
    Proof::KeyRun current_{1, 0, 0};  // this pass's reads
    std::uint32_t lastFrameTime_ = 0;
    std::uint32_t currentFrames_ = 0;  // frames run by the pass under way
    std::vector<Proof::ClockStep> currentSteps_;
};

}  // namespace zavelle::replay
