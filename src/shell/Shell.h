#pragma once
// The program's shell: start-up, one main-loop pass at a time, command dispatch, the
// new-best check, the dialogs a pass asked for, F1, and shut-down. The desktop program and
// the simulator run the same Shell; the backend is whatever fills platform::services().
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/NumberDisplay.h"
#include "game/BarGame.h"
#include "online/OnlineState.h"
#include "shell/EngineServices.h"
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
    // One pass of the main loop.
    void runPass();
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

    // The play time measured in this run, ms (no screen switches measuring on: 0).
    std::uint32_t playTimeThisRun() const { return 0; }

    game::BarGame* game() { return game_.get(); }
    ui::MainWindow* window() { return window_.get(); }
    EngineServices& engine() { return engine_; }
    text::RegistryStore& registry() { return registry_; }
    engine::NumberDisplay& bestScore() { return bestScore_; }
    ShellState& state() { return state_; }

  private:
    struct Marks {
        bool music, effects, english;
        bool operator==(const Marks&) const = default;
    };
    // Puts this shell's own process-wide objects in force (the online state, the tamper
    // flag, the surface nodes draw into): done at each entry, so that shells side by side
    // in one process each run on their own.
    void putInForce();
    void createWindow();
    void createGame();
    bool abandon();
    void newBestCheck();
    void runRequestedDialogs();
    void pauseWhileMinimized();
    void resumeAfterMinimize();
    void markSwitches();

    // Built in this order, destroyed in the reverse one.
    ShellState state_;
    online::OnlineState online_;  // settings, registration record (the best score's words)
    bool tampered_ = false;       // the tamper flag of this shell's counters
    text::RegistryStore registry_;
    engine::NumberDisplay bestScore_;
    std::unique_ptr<audio::AudioStack> audio_;  // outlives the effects and the music
    EngineServices engine_;

    std::unique_ptr<ui::MainWindow> window_;
    std::unique_ptr<game::BarGame> game_;
    bool abandoned_ = false;       // start-up failed
    bool paused_ = false;          // minimized: no game pass runs
    std::uint32_t pausedAt_ = 0;   // clock time the pause began
    std::optional<Marks> marked_;  // what the menus mark now
};

}  // namespace zavelle::shell
