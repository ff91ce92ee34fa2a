/*
 * Plays a proof's recorded inputs through a real game and reports whether the result is the
 * claimed best score. replayProof parses the bytes, refuses another rules version, lets a Replay
 * run the passes and then compares score and pass. The recorded clock, key answers and commands go
 * in through ReplayClock, ReplayKeys and dispatch, and the outcome is held against the recorded
 * counts and state hashes. The cursors into the proof's lists move only forward, so passes are
 * played in order and a Replay serves for one run. The first refusal stops the replay and leaves
 * its reason and pass for the verdict.
 */
#include "replay/Replayer.h"

#include <deque>
#include <memory>

#include "audio/SoundDevice.h"
#include "engine/NumberDisplay.h"
#include "engine/Screen.h"
#include "engine/Surface.h"
#include "game/BarGame.h"
#include "platform/Clock.h"
#include "platform/KeyState.h"
#include "platform/Services.h"
#include "replay/ProofFormat.h"
#include "ui/CommandIds.h"
#include "ui/KeyboardInput.h"

namespace zavelle::replay {

namespace {

// The clock of the recorded frames. A wait of the Stage means the frame was recorded sooner
// than the pacing lets a frame come: noted, and the time moves on so the wait ends.
class ReplayClock : public platform::Clock {
  public:
    std::uint32_t now() override { return time; }
    void sleep(std::uint32_t ms) override {
        early = true;
        // A sleep of 0 still moves the time by 1 ms; otherwise a loop that waits for the clock
        // would not end.
        time += ms == 0 ? 1 : ms;
    }
    std::uint32_t minTimerPeriod() override { return 1; }
    void beginTimerPeriod(std::uint32_t) override {}

    std::uint32_t time = 0;
    bool early = false;
};

// The recorded answers of one pass's key reads, in order; a read past them answers "up".
class ReplayKeys : public platform::KeyState {
  public:
    bool query(int) override { return next(); }
    void queryEach(const int*, bool* down, int count) override {
        // A batch that would run past the recorded reads goes one by one, so that next() notes the
        // overrun. Otherwise the bits are taken at once, with the same answers in the same order.
        if (used + static_cast<std::uint32_t>(count) > reads) {
            for (int i = 0; i < count; ++i) down[i] = next();
            return;
        }
        const std::uint64_t bits = answers >> used;
        for (int i = 0; i < count; ++i) down[i] = ((bits >> i) & 1) != 0;
        used += static_cast<std::uint32_t>(count);
    }
    // Shares the sequence with the keys, because the recorder keeps both kinds of answer in one
    // list.
    bool mainWindowInFront() override { return next(); }
    void load(const Proof::KeyRun& run) {
        reads = run.reads;
        answers = run.answers;
        used = 0;
        overrun = false;
    }
    // Bit 0 is the first answer: with reads = 3 and answers = 5 this returns down, up, down, and a
    // fourth call sets overrun.
    bool next() {
        if (used >= reads) {
            overrun = true;
            return false;
        }
        return ((answers >> used++) & 1) != 0;
    }

    std::uint32_t reads = 0, used = 0;
    std::uint64_t answers = 0;
    bool overrun = false;
};

// The game's own title command; nothing else of it reaches a shell.
class NoCommands : public game::CommandTarget {
  public:
    void postCommand(std::uint16_t) override {}
};

// Why a replay stops: the reason and the pass, for the verdict.
struct Refusal {
    std::string reason;
    std::uint32_t pass = 0;
};

// The passes of the proof, as the shell runs them (Shell::runPass and the command table),
// with the rules alone: no window, no dialog, no sound, no picture.
class Replay {
  public:
    Replay(const Proof& proof, ReplayVerdict& verdict) : proof_(proof), verdict_(verdict) {}

    bool run() {
        platform::ServicesScope scope;
        platform::services() = platform::Services{};
        platform::services().clock = &clock_;
        platform::services().keys = &keys_;
        // Must be set before the game is built, which takes its clock base from it; the check
        // after the construction depends on this.
        clock_.time = proof_.seed;
        sound_.init();
        // No node of the replay's game draws: it has no picture to draw into.
        engine::Image* surface = engine::engineSurface();
        // The pointer is global, so both ways out below put the old one back, after the game is
        // gone.
        engine::setEngineSurface(nullptr);
        game::GameServices services;
        services.keyboard = &keyboard_;
        services.commands = &noCommands_;
        services.soundDevice = &sound_;
        services.switches = &switches_;
        services.rulesOnly = true;
        game_ = std::make_unique<game::BarGame>(services);
        if (game_->clockBase != proof_.seed) {
            game_.reset();
            engine::setEngineSurface(surface);
            return refuse("the game did not start at the seed", 0);
        }
        // The first frame's step counts from the seed, as in the recorder.
        lastFrameTime_ = proof_.seed;
        bool ok = passes();
        game_.reset();
        engine::setEngineSurface(surface);
        return ok;
    }

  private:
    // Returns false so that a check can refuse and leave in one statement. Callers pass that false
    // up at once, so the first reason stands.
    bool refuse(std::string reason, std::uint32_t pass) {
        refusal_ = {std::move(reason), pass};
        return false;
    }

    bool passes() {
        std::size_t run = 0;
        std::uint32_t runLeft = proof_.keyRuns.empty() ? 0 : proof_.keyRuns[0].passes;
        const Proof::KeyRun* previousRun = nullptr;
        for (pass_ = 0; pass_ < proof_.passes; ++pass_) {
            if (closed_) return refuse("passes are recorded after the program quit", pass_);
            // Runs on only while passes remain, and readProof made the runs cover exactly the
            // proof's passes, so the next index exists.
            if (runLeft == 0) {
                ++run;
                runLeft = proof_.keyRuns[run].passes;
            }
            const Proof::KeyRun& keys = proof_.keyRuns[run];
            --runLeft;
            if (previousRun != &keys) {
                // A change of run means that some answer changed, which counts as one key event.
                // The first run is the starting state and counts as none.
                if (previousRun) countKeyEvent();
                previousRun = &keys;
            }
            keys_.load(keys);
            if (!onePass()) return false;
            // applyReseed sets reseeded_ only for a start command given on the title, so a seed
            // recorded in any other pass is caught here.
            if (proof_.reseed && proof_.reseed->pass == pass_ && !reseeded_)
                return refuse("the ticket's seed is recorded where no game starts", pass_);
            const bool last = pass_ + 1 == proof_.passes;
            // The last pass may have been cut short while it was recorded; the replay plays it
            // whole and may then ask for more keys.
            if (keys_.overrun && !last)
                return refuse("the replay read more keys in this pass than were recorded", pass_);
            // This holds for the last pass too: the answers it did record must all be used.
            if (keys_.used != keys_.reads)
                return refuse("the replay read fewer keys in this pass than were recorded", pass_);
            if ((pass_ + 1) % kHashInterval == 0) {
                // Passes 24, 49 and 74 map to the hashes 0, 1 and 2. The size is tested because
                // the hash of an unfinished last pass can be missing.
                const std::size_t index = (pass_ + 1) / kHashInterval - 1;
                if (index < proof_.hashes.size() &&
                    passHash(game_->stateHash(), best_) != proof_.hashes[index])
                    return refuse("the game's state after this pass differs from the recorded one",
                                  pass_);
            }
            countDaysAndShows();
        }
        // Too many frames are refused in tick(), so what is left to find here is a proof that
        // claims more than were run.
        if (frame_ != proof_.frames)
            return refuse("the proof records " + std::to_string(proof_.frames) +
                              " frames; the replay ran " + std::to_string(frame_),
                          proof_.passes ? proof_.passes - 1 : 0);
        return true;
    }

    bool onePass() {
        const Proof::Pause* pause = pauseAt(pass_);
        // A minimized pass runs no frame and asks for no dialog; only its command is carried out.
        // A dialog asked for here waits in its flag for a pass with a frame.
        if (pause) {
            paused_ = pause;
            return dispatch(takeCommand());
        }
        // The first pass after a pause. The game skips the time before its frame runs; whether the
        // skip was allowed can be told only once that frame's time is known, so the check waits in
        // tick().
        if (paused_) {
            skipped_ = paused_->skippedMs;
            skipFrom_ = lastFrameTime_;
            game_->skipTime(paused_->skippedMs);
            paused_ = nullptr;
            skipPending_ = true;
        }
        // This order is part of the rules: frame, command, best score, dialogs, then F1. Another
        // order would change which answers the key reads get and what state the hash sees.
        if (!tick()) return false;
        if (!dispatch(takeCommand())) return false;
        newBestCheck();
        if (!requestedDialogs()) return false;
        // The window is asked about only when F1 is down. Each question uses up one recorded
        // answer, so asking both every time would shift the ones that follow.
        const bool f1 = keys_.query(platform::kKeyF1);
        if (f1 && keys_.mainWindowInFront()) game_->newGame();
        return true;
    }

    // One game frame at its recorded clock.
    bool tick() {
        if (frame_ >= proof_.frames)
            return refuse("the replay runs more frames than the proof records", pass_);
        std::uint32_t step = kUsualStepMs;
        // The listed steps rise by frame, so looking at the next one is enough; frames that are
        // not listed take 40 ms.
        if (step_ < proof_.clockSteps.size() && proof_.clockSteps[step_].frame == frame_)
            step = proof_.clockSteps[step_++].stepMs;
        // The pacing lets a frame come at once after a dialog. A person takes longer than a
        // frame to close one; the simulator's scripted dialogs take no time. Such quick
        // frames are let pass now and then, never as a way to more frames a day.
        if (dialogEnded_ && step < kUsualStepMs) {
            ++verdict_.quickDialogFrames;
            // After 25 seconds of play 1 + 2 = 3 quick frames are allowed, and the fourth is
            // refused.
            if (verdict_.quickDialogFrames > 1 + (verdict_.playTimeMs + step) / 10000)
                return refuse("frames come at once after dialogs the player opened more often "
                              "than once in 10 seconds of play",
                              pass_);
        }
        dialogEnded_ = false;
        const std::uint32_t time = lastFrameTime_ + step;
        if (skipPending_) {
            skipPending_ = false;
            // No frame ran since the pause began, so the difference is this frame's step. A step
            // of 5040 ms can hold a skip of 5000, which leaves 40 ms of play time; a skip of 5041
            // is refused.
            if (skipped_ > time - skipFrom_)
                return refuse("a resume skips more of the day's clock than the game was minimized",
                              pass_);
            verdict_.playTimeMs -= skipped_;
        }
        // The Stage's own wait: a frame is due at its number times 40 ms from the clock base.
        if (game_->frameInterval * game_->frameIndex > time - game_->clockBase)
            return refuse("a frame came sooner than the game's pacing allows", pass_);
        // The time is set before the tick and compared after it: a wait inside the game moves the
        // clock and sets early, which shows that the frame was not due yet.
        clock_.time = time;
        clock_.early = false;
        game_->tick();
        if (clock_.early || game_->frameTime() != time)
            return refuse("a frame came sooner than the game's pacing allows", pass_);
        verdict_.playTimeMs += step;
        lastFrameTime_ = time;
        ++frame_;
        return true;
    }

    const Proof::Pause* pauseAt(std::uint32_t pass) {
        // Pauses that ended before this pass are left behind for good, which works because passes
        // are asked for in rising order.
        while (pause_ < proof_.pauses.size() &&
               proof_.pauses[pause_].firstPass + proof_.pauses[pause_].passes <= pass)
            ++pause_;
        if (pause_ < proof_.pauses.size() && proof_.pauses[pause_].firstPass <= pass)
            return &proof_.pauses[pause_];
        return nullptr;
    }

    std::uint16_t takeCommand() {
        // Takes at most one command a pass. Each entry is met in its own pass, as the list is
        // strictly rising and every pass calls this once.
        if (command_ < proof_.commands.size() && proof_.commands[command_].pass == pass_)
            return proof_.commands[command_++].id;
        return 0;
    }

    bool dispatch(std::uint16_t command) {
        switch (command) {
            case ui::kCmdNewGame:
                game_->newGame();
                break;
            case ui::kCmdStart:
                // Outside the title a start command has no effect, and a seed recorded for that
                // pass is then not applied either.
                if (game_->onTitle) {
                    // The seed goes in before the start is requested, so the new game draws its
                    // random numbers from it.
                    if (!applyReseed()) return false;
                    game_->resyncClock();
                    game_->startRequested = true;
                }
                break;
            case ui::kCmdQuit:
                // The rest of this pass still runs; passes() refuses if another one follows.
                closed_ = true;
                break;
            case ui::kCmdGameRules:
            case ui::kCmdCompetitionInfo:
            case ui::kCmdInfoMaker:
                infoPending_ = true;
                break;
            case ui::kCmdRegister:
                // Noted only once a game is over; requestedDialogs then decides what it leads to.
                if (game_->gameOver) registrationRequested_ = true;
                break;
            case ui::kCmdSendGame:
                game_->resyncClock();
                dialogEnded_ = true;
                break;
            case ui::kCmdMusicOn:
            case ui::kCmdMusicOff:
                switches_.musicEnabled = command == ui::kCmdMusicOn;
                break;
            case ui::kCmdEffectsOn:
            case ui::kCmdEffectsOff:
                switches_.effectsEnabled = command == ui::kCmdEffectsOn;
                break;
            default:  // the language, the web pages, an id the shell does not know
                break;
        }
        return true;
    }

    // A ticket's seed, as the shell applies it: at the start of a game, in its recorded pass.
    bool applyReseed() {
        const std::optional<Proof::Reseed>& reseed = proof_.reseed;
        if (!reseed || reseed->pass != pass_) return true;
        // The pass alone does not fix the moment, so the count of frames run so far must agree as
        // well.
        if (reseed->frame != frame_)
            return refuse("the ticket's seed is recorded after another number of frames", pass_);
        game_->reseed(reseed->seed);
        reseeded_ = true;
        return true;
    }

    void newBestCheck() {
        if (!game_->gameOver) return;  // the money is read only for a game that is over
        const engine::Screen* current = game_->getCurrentScreen();
        const std::int32_t money = game_->money();
        // A tie does not count, so the best pass is the first that reached the score. As best_
        // starts at 0, a game that ends with nothing sets no best.
        if (money > best_ && current && !current->held) {
            best_ = money;
            verdict_.bestPass = pass_;
            newBestPending_ = true;
        }
    }

    // The register question (the player's answer is not recorded: what it changes is the
    // registration, whose acceptance is), the registration and the information dialog.
    bool requestedDialogs() {
        const bool registrationHere =
            registration_ < proof_.registrations.size() &&
            proof_.registrations[registration_] == pass_;
        // Worked out before the flags are cleared below, as a registration is judged by them
        // afterwards.
        const bool couldRegister = newBestPending_ || registrationRequested_;
        if (newBestPending_) {
            // A new best runs one extra frame in the same pass, which makes two frames the most
            // for a pass.
            if (!tick()) return false;
            newBestPending_ = false;
            // This dialog is not one the player opened, so dialogEnded_ stays as it is and a quick
            // frame after it is not counted against the limit.
            game_->resyncClock();
            game_->holdInterlude(20);
        }
        if (registrationRequested_) {
            // With no score there is nothing to register, so no dialog comes up and the clock is
            // left alone.
            if (best_ > 0) {
                game_->resyncClock();
                dialogEnded_ = true;
            }
            registrationRequested_ = false;
        }
        if (registrationHere) {
            if (!couldRegister || best_ <= 0)
                return refuse("a registration is recorded where none could be made", pass_);
            ++registration_;
            // A registration uses up the best score. Display, score and pass go back to 0, so the
            // next game over with money above 0 is a new best, as the recorder has it too.
            game_->scoreDisplay()->set(0);
            best_ = 0;
            verdict_.bestPass = 0;
            game_->resyncClock();
        }
        if (infoPending_) {
            infoPending_ = false;
            game_->resyncClock();
            dialogEnded_ = true;
        }
        return true;
    }

    void countKeyEvent() {
        ++verdict_.keyEvents;
        const std::uint64_t now = verdict_.playTimeMs;
        // Keeps the events of the last second of play time. With events at 0, 400 and 999, a new
        // one at 1000 drops the first and counts 3.
        keyTimes_.push_back(now);
        while (!keyTimes_.empty() && keyTimes_.front() + 1000 <= now) keyTimes_.pop_front();
        if (keyTimes_.size() > verdict_.maxKeyEventsPerSecond)
            verdict_.maxKeyEventsPerSecond = static_cast<std::uint32_t>(keyTimes_.size());
    }

    // A show is its timer's start; a day is the bar screen coming up.
    void countDaysAndShows() {
        const game::BarState& bar = game_->bar();
        // The timer is compared with the pass before, and a rise counts as one start; a fall or no
        // change is a show running or none at all.
        if (bar.danceTimer > lastDanceTimer_) ++verdict_.shows;
        lastDanceTimer_ = bar.danceTimer;
        const bool onBar = game_->currentScreenId() == game::BarGame::ScreenId::Play;
        // Counts the moment of entering, so staying on the screen for many passes is one day.
        if (onBar && !wasOnBar_) ++verdict_.days;
        wasOnBar_ = onBar;
    }

  public:
    // These three are read by replayProof after the run, to fill the verdict.
    Refusal refusal_;
    std::int32_t best_ = 0;
    std::uint32_t pass_ = 0;

  private:
    const Proof& proof_;
    ReplayVerdict& verdict_;
    ReplayClock clock_;
    ReplayKeys keys_;
    ui::KeyboardInput keyboard_;
    NoCommands noCommands_;
    audio::SoundDevice sound_;
    game::AudioSwitches switches_;
    std::unique_ptr<game::BarGame> game_;

    std::uint32_t frame_ = 0;
    std::size_t step_ = 0, command_ = 0, pause_ = 0, registration_ = 0;
    std::uint32_t lastFrameTime_ = 0;
    // Points into the proof's list of pauses while the game is minimized; null means that no
    // resume is due.
    const Proof::Pause* paused_ = nullptr;
    // Valid while skipPending_ is set: the time to skip, and the clock of the last frame before
    // the pause.
    std::uint32_t skipped_ = 0, skipFrom_ = 0;
    bool skipPending_ = false;
    bool closed_ = false;
    bool infoPending_ = false, registrationRequested_ = false, newBestPending_ = false;
    bool dialogEnded_ = false;
    bool reseeded_ = false;
    std::int32_t lastDanceTimer_ = 0;
    bool wasOnBar_ = false;
    std::deque<std::uint64_t> keyTimes_;
};

}  // namespace

ReplayVerdict replayProof(std::span<const std::uint8_t> bytes, const ReplayLimits& limits) {
    ReplayVerdict verdict;
    Proof proof;
    std::string error;
    if (!readProof(bytes, {limits.maxPasses, limits.maxProofBytes}, proof, error)) {
        verdict.reason = error;
        return verdict;
    }
    // Filled in before the version check, so that a refused proof can still be told by its seed,
    // build and claim.
    verdict.seed = proof.seed;
    verdict.rulesVersion = proof.rulesVersion;
    verdict.buildId = proof.buildId;
    verdict.claimedScore = proof.bestScore;
    verdict.claimedBestPass = proof.bestPass;
    // Other rules could give another result for the same input, so such a proof is not played at
    // all.
    if (proof.rulesVersion != kRulesVersion) {
        verdict.reason = "the proof was recorded with rules version " +
                         std::to_string(proof.rulesVersion) + "; this replayer plays version " +
                         std::to_string(kRulesVersion);
        return verdict;
    }
    Replay replay(proof, verdict);
    const bool played = replay.run();
    // On a refusal pass_ is the index of the pass that failed, which is also the number of passes
    // completed before it.
    verdict.passes = played ? proof.passes : replay.pass_;
    verdict.score = replay.best_;
    if (!played) {
        verdict.reason = replay.refusal_.reason;
        verdict.pass = replay.refusal_.pass;
        return verdict;
    }
    // The pass has to agree as well as the score. Both come from the replay, and the proof's own
    // numbers serve only for this comparison.
    if (verdict.score != proof.bestScore || verdict.bestPass != proof.bestPass) {
        verdict.reason = "the replay's best score is " + std::to_string(verdict.score) +
                         " at pass " + std::to_string(verdict.bestPass) + "; the proof claims " +
                         std::to_string(proof.bestScore) + " at pass " +
                         std::to_string(proof.bestPass);
        verdict.pass = verdict.bestPass;
        return verdict;
    }
    verdict.verified = true;
    return verdict;
}

}  // namespace zavelle::replay
