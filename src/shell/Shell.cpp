#include "shell/Shell.h"

#include "engine/Surface.h"
#include "platform/KeyState.h"
#include "ui/MainWindow.h"
#include "ui/PanelButton.h"
#include "platform/Services.h"
#include "shell/Commands.h"
#include "shell/ShellDialogs.h"

namespace zavelle {

namespace {

struct PanelEntry {
    const char* caption;
    std::uint16_t command;
    std::int32_t height;
};

constexpr PanelEntry kPanelButtons[] = {
    {"[bgrp_gamerules]", kCmdGameRules, 38},    {"[bgrp_compoinfo]", kCmdCompetitionInfo, 49},
    {"[bgrp_reg]", kCmdRegister, 38},           {"[bgrp_ovunowww]", kCmdMakerPage, 38},
    {"[bgrp_clientwww]", kCmdClientPage, 38},   {"[bgrp_send]", kCmdSendGame, 49},
    {"[bgrp_clientwww2]", kCmdClientPage2, 48}, {"", 0, 30},
};

bool keyReported(int vk) {
    platform::KeyState* keys = platform::services().keys;
    return keys && keys->query(vk);
}

}  // namespace

EngineServices::EngineServices() { soundDevice.init(); }
EngineServices::~EngineServices() = default;

Shell::Shell() = default;

Shell::~Shell() {
    window_.reset();
    game_.reset();
}

void Shell::startUp() {
    // Shell flags.
    ShellState& s = shellState();
    s = ShellState{};
    BarGame::ambienceStarted = false;

    // The settings key.
    registry_.open(programKeyPath(kProgramTitle));

    // An ENTER still held would count as a fresh press on the title screen.
    while (keyReported(platform::VK_RETURN)) platform::sleepMs(1);

    // The score registration record.
    prepareRegistration(*this);

    // The best score of this run, and the play time so far.
    bestScore_.set(0);
    s.playTimeAtBest = 0;
    s.storedPlayTime = registry_.readDword(kTimeValue);

    // The window with its menu, icon, back buffer and button column.
    window_ = std::make_unique<MainWindow>(platform::services().windows, &engine_.surface,
                                           &engine_.mouse, kProgramTitle);
    window_->setMenu(128);
    window_->setIcon(341);
    window_->createBackBuffer(440, 330);
    setEngineSurface(&engine_.surface);
    window_->panel.layout(441, 2, 130);
    for (const PanelEntry& b : kPanelButtons)
        window_->panel.addButton(new PanelButton(b.caption, b.command), b.height);
    window_->create();
    // The sound device plays through the window it was created for.
    engine_.soundDevice.createDirectSound(window_->getHwnd());

    // Texts: a fresh installation starts in Swedish.
    engine_.textTable.attachWindow(window_->getHwnd());
    engine_.textTable.setPanel(&window_->panel);
    const std::int32_t language = registry_.readDword(kLanguageValue);
    engine_.textTable.setLanguage(englishTable);
    if (language == 0) engine_.textTable.setLanguage(swedishTable);
    if (language == 1) engine_.textTable.setLanguage(englishTable);

    // The game; its constructor requests the title screen.
    GameServices services;
    services.keyboard = &engine_.keyboard;
    services.mouse = &engine_.mouse;
    services.paletteSink = window_.get();
    services.commands = this;
    services.soundDevice = &engine_.soundDevice;
    services.shell = &s;
    game_ = std::make_unique<BarGame>(services);
    s.scoreDisplay = game_->scoreDisplay;

    s.infoHeading = nullptr;
    s.infoBody = nullptr;
}

bool Shell::isClosed() const { return !window_ || window_->isClosed(); }

void Shell::postCommand(std::uint16_t command) {
    if (window_) window_->command = command;
}

void Shell::runPass() {
    window_->pumpMessages();
    game_->tick();
    window_->present();
    dispatch(window_->takeCommand());
    newBestCheck();
    runRequestedDialogs();
    // F1 counts only while the window is in front: a key meant for another program must
    // never restart this game. It is queried either way, so such a press is used up.
    platform::KeyState* keys = platform::services().keys;
    const bool f1 = keyReported(platform::VK_F1);
    if (f1 && keys && keys->mainWindowInFront()) game_->newGame();
}

void Shell::dispatch(std::uint16_t command) {
    if (command == 0) return;
    for (const CommandEntry& entry : commandTable()) {
        if (entry.id == command) {
            entry.action(*this);
            return;
        }
    }
}

void Shell::newBestCheck() {
    ShellState& s = shellState();
    Screen* current = game_->getCurrentScreen();
    if (game_->gameOver && s.scoreDisplay && s.scoreDisplay->get() > bestScore_.get() && current &&
        !current->held) {
        bestScore_.set(s.scoreDisplay->get());
        s.playTimeAtBest = playTimeThisRun();
        s.newBestPending = true;
    }
}

void Shell::runRequestedDialogs() {
    ShellState& s = shellState();
    if (s.newBestPending) {
        game_->tick();
        runRegisterQuestion(*this);
        s.newBestPending = false;
        game_->resyncClock();
        game_->interludeScreen.hold(20);
    }
    if (s.registrationRequested) {
        if (bestScore_.get() > 0) {
            runRegistration(*this);
            game_->resyncClock();
        }
        s.registrationRequested = false;
    }
    if (s.infoPending) {
        runInformation(*this);
        s.infoPending = false;
        game_->resyncClock();
    }
}

void Shell::shutDown() {
    if (!window_ && !game_) return;
    // Added to the time stored now: another copy of the program may have ended meanwhile.
    registry_.addToDword(kTimeValue, static_cast<std::int32_t>(playTimeThisRun()));
    window_.reset();
    game_.reset();
    shellState().scoreDisplay = nullptr;
}

int Shell::run() {
    startUp();
    while (!isClosed()) runPass();
    shutDown();
    return 0;
}

}  // namespace zavelle
