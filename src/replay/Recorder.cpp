/*
 * Builds a Proof while the game runs. Between beginPass and endPass the key answers, the frame
 * count and the unusual clock steps gather in the current_ members, and endPass moves them into
 * proof_. Until then proof_.passes is the index of the pass under way, which is how commands,
 * pauses and registrations get their pass number. proof() can be called at any time and adds the
 * unfinished pass to a copy. Before start() the recording calls do nothing.
 */
#include "replay/Recorder.h"

namespace zavelle::replay {

Recorder::Recorder() = default;

bool Recorder::Reader::query(int virtualKey) {
    // A missing key state answers "up", and that answer is kept like any other, so the replay
    // meets the same number of reads.
    platform::KeyState* keys = owner_.keys_;
    return owner_.keep(keys && keys->query(virtualKey));
}

bool Recorder::Reader::mainWindowInFront() {
    platform::KeyState* keys = owner_.keys_;
    return owner_.keep(keys && keys->mainWindowInFront());
}

void Recorder::start(std::uint32_t seed, platform::KeyState* keys) {
    proof_ = Proof{};
    proof_.buildId = buildId();
    proof_.seed = seed;
    keys_ = keys;
    started_ = true;
    inPass_ = false;
    // The first frame's step is measured from the seed.
    lastFrameTime_ = seed;
    currentFrames_ = 0;
    currentSteps_.clear();
}

platform::KeyState* Recorder::keyReader() { return keys_ ? &reader_ : nullptr; }

// Reads outside a pass (none is made by the game) are answered and not kept. A pass that
// read more than a proof can hold is kept cut, and its proof will not replay.
bool Recorder::keep(bool answer) {
    if (!started_ || !inPass_) return answer;
    if (current_.reads < kMaxKeyReadsPerPass) {
        // Down, up, down gives reads = 3 and answers = 5.
        if (answer) current_.answers |= std::uint64_t{1} << current_.reads;
        ++current_.reads;
    }
    return answer;
}

void Recorder::beginPass() {
    if (!started_) return;
    inPass_ = true;
    current_ = Proof::KeyRun{1, 0, 0};
    currentFrames_ = 0;
    currentSteps_.clear();
}

void Recorder::frame(std::uint32_t frameTime) {
    if (!started_ || !inPass_) return;
    // Unsigned, so the step stays right when the clock wraps. Frames at 40, 80 and 200 ms after
    // the seed keep just the third, as frame 2 with step 120.
    const std::uint32_t step = frameTime - lastFrameTime_;
    if (step != kUsualStepMs) currentSteps_.push_back({proof_.frames + currentFrames_, step});
    lastFrameTime_ = frameTime;
    ++currentFrames_;
}

void Recorder::command(std::uint16_t id) {
    if (!started_ || !inPass_ || id == 0) return;
    // One command reaches the game a pass; the shell takes no second one.
    if (!proof_.commands.empty() && proof_.commands.back().pass == proof_.passes) return;
    proof_.commands.push_back({proof_.passes, id});
}

void Recorder::minimizedPass() {
    if (!started_ || !inPass_) return;
    if (!proof_.pauses.empty()) {
        Proof::Pause& last = proof_.pauses.back();
        // True when the last pause reaches up to this pass. After a resume there is a pass between
        // them, and a new pause begins.
        if (last.firstPass + last.passes == proof_.passes) {
            ++last.passes;
            return;
        }
    }
    proof_.pauses.push_back({proof_.passes, 1, 0});
}

void Recorder::resumed(std::uint32_t skippedMs) {
    if (!started_ || proof_.pauses.empty()) return;
    proof_.pauses.back().skippedMs = skippedMs;
}

void Recorder::newBest(std::int32_t score) {
    if (!started_) return;
    proof_.bestScore = score;
    proof_.bestPass = proof_.passes;
}

void Recorder::registrationAccepted() {
    if (!started_ || !inPass_) return;
    if (proof_.registrations.empty() || proof_.registrations.back() != proof_.passes)
        proof_.registrations.push_back(proof_.passes);
    proof_.bestScore = 0;
    proof_.bestPass = 0;
}

void Recorder::reseed(const std::string& ticket, std::uint32_t seed) {
    if (!started_ || !inPass_ || proof_.reseed) return;
    // Counts the frames this pass has already run, as the replay compares the number with its own
    // at the start command.
    proof_.reseed = Proof::Reseed{ticket, proof_.passes, proof_.frames + currentFrames_, seed};
}

void Recorder::addRun(std::vector<Proof::KeyRun>& runs, const Proof::KeyRun& pass) {
    // Equal neighbours share a run, which keeps long stretches without a key change small.
    if (!runs.empty() && runs.back().reads == pass.reads && runs.back().answers == pass.answers)
        ++runs.back().passes;
    else
        runs.push_back(pass);
}

void Recorder::endPass(std::uint32_t gameHash, std::int32_t bestScore) {
    if (!started_ || !inPass_) return;
    inPass_ = false;
    addRun(proof_.keyRuns, current_);
    proof_.frames += currentFrames_;
    proof_.clockSteps.insert(proof_.clockSteps.end(), currentSteps_.begin(), currentSteps_.end());
    currentFrames_ = 0;
    currentSteps_.clear();
    ++proof_.passes;
    // Tested after the increment, so the first hash follows pass index 24.
    if (proof_.passes % kHashInterval == 0) proof_.hashes.push_back(passHash(gameHash, bestScore));
}

Proof Recorder::proof() const {
    Proof p = proof_;
    if (inPass_) {
        // The same merge as endPass but without a hash, which is why readProof accepts one hash
        // fewer at a multiple of 25.
        addRun(p.keyRuns, current_);
        p.frames += currentFrames_;
        p.clockSteps.insert(p.clockSteps.end(), currentSteps_.begin(), currentSteps_.end());
        ++p.passes;
    }
    return p;
}

}  // namespace zavelle::replay
