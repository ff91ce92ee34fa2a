#pragma once
// The program's shell: start-up, one main-loop pass at a time, command dispatch, the
// new-best check, the dialogs a pass asked for, F1, and shut-down. The desktop program and
// the simulator run the same Shell; the backend is whatever fills platform::services().
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/NumberDisplay.h"
#include "game/BarGame.h"
#include "shell/EngineServices.h"
#include "shell/ShellState.h"
#include "text/RegistryStore.h"

namespace zavelle {

class MainWindow;

inline constexpr const char* kProgramTitle = "Zavelle";

class Shell : public CommandTarget {
  public:
    Shell();
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Start-up steps: settings key, window with its panel, language, the game.
    void startUp();
    // One pass of the main loop.
    void runPass();
    bool isClosed() const;
    // Writes the play time back and destroys the window, then the game.
    void shutDown();
    // The whole program: start-up, passes until the window closes, shut-down. Returns 0.
    int run();

    // A command as if chosen from the menu during this pass's message pumping.
    void postCommand(std::uint16_t command) override;
    // Acts on one command by the table in Commands.cpp.
    void dispatch(std::uint16_t command);

    // The play time measured in this run, ms (no screen switches measuring on: 0).
    std::uint32_t playTimeThisRun() const { return 0; }

    BarGame* game() { return game_.get(); }
    MainWindow* window() { return window_.get(); }
    EngineServices& engine() { return engine_; }
    RegistryStore& registry() { return registry_; }
    NumberDisplay& bestScore() { return bestScore_; }
    ShellState& state() { return shellState(); }

  private:
    struct Marks {
        bool music, effects, english;
        bool operator==(const Marks&) const = default;
    };
    void newBestCheck();
    void runRequestedDialogs();
    void pauseWhileMinimized();
    void resumeAfterMinimize();
    void markSwitches();

    // Built in this order, destroyed in the reverse one.
    RegistryStore registry_;
    NumberDisplay bestScore_;
    EngineServices engine_;

    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<BarGame> game_;
    bool paused_ = false;          // minimized: no game pass runs
    std::uint32_t pausedAt_ = 0;   // clock time the pause began
    std::optional<Marks> marked_;  // what the menus mark now
};

}  // namespace zavelle
