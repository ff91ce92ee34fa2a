#pragma once
// The program's shell: start-up, one main-loop pass at a time, command dispatch, the
// new-best check, the dialogs a pass asked for, F1, and shut-down. The desktop program and
// the simulator run the same Shell; the backend is whatever fills platform::services().
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/NumberDisplay.h"
#include "game/BarGame.h"
#include "online/OnlineState.h"
#include "online/SeedTicket.h"
#include "replay/Recorder.h"
#include "shell/EngineServices.h"
#include "shell/PausingDialogs.h"
#include "shell/ShellState.h"
#include "text/RegistryStore.h"

namespace zavelle::audio {
class AudioStack;
}  // namespace zavelle::audio
namespace zavelle::ui {
class MainWindow;
}  // namespace zavelle::ui

namespace zavelle::shell {

inline constexpr const char* kProgramTitle = "Zavelle";
inline constexpr int kProgramIconId = 341;
// The back buffer: the game's picture left of the panel.
inline constexpr std::int32_t kPictureWidth = 440;
inline constexpr std::int32_t kPictureHeight = 330;

class Shell : public game::CommandTarget {
  public:
    Shell();
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Start-up steps: settings key, window with its panel, language, the game. False when
    // the program cannot go on (a sound the mixer refused): the user has been told, the
    // window is closed, and no pass is to run.
    bool startUp();
    // One pass of the main loop; sleeps until its frame is due, and a dialog it opens runs
    // to its end inside (the desktop's dialog systems).
    void runPass();

    // The loop driven by a host that must never block (a browser's animation frame): each
    // call does what is due now and returns at once. The first calls start the program
    // (once ENTER is up; no startUp() before) and return Waiting. Ran: a pass ended;
    // Waiting: nothing more is due now (the frame is not due, or a dialog is open: it
    // finishes through DialogSystem::openModal's continuation); Closed: the window is gone,
    // call shutDown().
    // Pass for pass the same ticks, clock readings and draws as runPass().
    enum class StepResult { Waiting, Ran, Closed };
    StepResult step();
    // Milliseconds until step() has something to do (0: now, or a dialog is open).
    std::uint32_t msUntilDue() const;
    // A dialog opened by a pass is still open; its pass resumes once it has finished.
    bool dialogOpen() const { return dialogOpen_; }
    // Start-up has run (startUp(), or step()).
    bool started() const { return started_; }
    // Between passes (a step() now begins a new one).
    bool atPassStart() const { return stage_ == PassStage::Begin && !dialogOpen_; }
    // Marks a dialog as open; the function returned closes it and then runs `then`. The
    // pass waits for it.
    std::function<void()> dialogOpening(std::function<void()> then);
    bool isClosed() const;
    // Writes the play time back (not after a failed start-up) and destroys the window, then
    // the game.
    void shutDown();
    // The whole program: start-up, passes until the window closes, shut-down. Returns the
    // exit status: 0, or 1 after a failed start-up.
    int run();

    // A command as if chosen from the menu during this pass's message pumping.
    void postCommand(std::uint16_t command) override;
    // Acts on one command by the table in Commands.cpp.
    void dispatch(std::uint16_t command);

    // The seed ticket (online/SeedTicket.h): run() asks for one in the background once the
    // window is up; a host that wants none to depend on timing (the simulator) hands one
    // over. Applied at the next game's start from the title, one ticket a run.
    void useSeedTicket(online::SeedTicket ticket);
    void applySeedTicket();

    // The play time measured in this run, ms (no screen switches measuring on: 0).
    std::uint32_t playTimeThisRun() const { return 0; }

    game::BarGame* game() { return game_.get(); }
    ui::MainWindow* window() { return window_.get(); }
    EngineServices& engine() { return engine_; }
    text::RegistryStore& registry() { return registry_; }
    engine::NumberDisplay& bestScore() { return bestScore_; }
    ShellState& state() { return state_; }
    // The proof of this run's play, recorded from start-up.
    const replay::Recorder& recorder() const { return recorder_; }

  private:
    struct Marks {
        bool music, effects, english;
        bool operator==(const Marks&) const = default;
    };
    // A pass's stages: message pump (or the minimized pause), the frame, the command and
    // the new-best check, the frame before the register question, the registration, the
    // information dialog, F1.
    enum class PassStage {
        Begin,
        Paused,
        Frame,
        AfterCommand,
        BestFrame,
        Registration,
        Information,
        End
    };
    enum class Progress { Waiting, PassEnded };

    void openSettings();
    bool finishStartUp();

    // Puts this shell's own process-wide objects in force (the online state, the tamper
    // flag, the surface nodes draw into): done at each entry, so that shells side by side
    // in one process each run on their own.
    void putInForce();
    void createWindow();
    void createGame();
    bool abandon();
    void newBestCheck();
    Progress advance();
    void resumeAfterMinimize();
    void markSwitches();
    void runGameFrame();
    void endRecordedPass();
    void dispatchTaken();
    void stopRecordingKeys();
    void stopPausingDialogs();
    void dialogClosed(std::uint32_t openedAt);

    // Built in this order, destroyed in the reverse one.
    ShellState state_;
    online::OnlineState online_;  // settings, registration record (the best score's words)
    bool tampered_ = false;       // the tamper flag of this shell's counters
    text::RegistryStore registry_;
    engine::NumberDisplay bestScore_;
    std::unique_ptr<audio::AudioStack> audio_;  // outlives the effects and the music
    EngineServices engine_;
    replay::Recorder recorder_;
    // Every dialog and box goes through it: the game stands still while one is open.
    PausingDialogs pausingDialogs_{[this](std::uint32_t openedAt) { dialogClosed(openedAt); }};

    std::unique_ptr<ui::MainWindow> window_;
    std::unique_ptr<game::BarGame> game_;
    bool abandoned_ = false;         // start-up failed
    bool paused_ = false;            // minimized, or a dialog was open: no game pass runs
    bool pauseAfterDialog_ = false;  // the coming pass is paused: a dialog was open
    std::uint32_t pausedAt_ = 0;     // clock time the pause began
    std::optional<Marks> marked_;    // what the menus mark now
    PassStage stage_ = PassStage::Begin;
    bool blocking_ = false;         // runPass(): waits sleep
    bool dialogOpen_ = false;       // a pass waits for a dialog to finish
    bool started_ = false;          // start-up done
    bool settingsOpened_ = false;   // the first start-up step done
    std::uint32_t sleepStart_ = 0;  // clock time the minimized pass began waiting
    std::optional<online::SeedTicket> ticket_;  // come, not applied yet
    bool ticketApplied_ = false;
    // Last: destroyed first, it waits for a request under way (at most its time-out).
    std::unique_ptr<online::TicketRequest> ticketRequest_;
};

}  // namespace zavelle::shell
