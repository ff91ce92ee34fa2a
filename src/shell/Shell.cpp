#include "shell/Shell.h"

#include "audio/AudioStack.h"
#include "engine/GuardedCounter.h"
#include "engine/Surface.h"
#include "platform/DialogSystem.h"
#include "platform/KeyState.h"
#include "platform/Services.h"
#include "shell/Commands.h"
#include "shell/PanelTable.h"
#include "shell/ShellDialogs.h"
#include "ui/CommandIds.h"
#include "ui/MainWindow.h"
#include "ui/Templates.h"

namespace zavelle::shell {

namespace {

bool keyReported(int vk) {
    platform::KeyState* keys = platform::services().keys;
    return keys && keys->query(vk);
}

}  // namespace

EngineServices::EngineServices() { soundDevice.init(); }
EngineServices::~EngineServices() = default;

Shell::Shell() { putInForce(); }

Shell::~Shell() {
    window_.reset();
    game_.reset();
    // What this shell put in force goes with it.
    if (&online::onlineState() == &online_) online::putOnlineStateInForce(nullptr);
    if (engine::tamperFlagInForce() == &tampered_) engine::putTamperFlagInForce(nullptr);
    if (engine::engineSurface() == &engine_.surface) engine::setEngineSurface(nullptr);
}

void Shell::putInForce() {
    online::putOnlineStateInForce(&online_);
    engine::putTamperFlagInForce(&tampered_);
    if (window_) engine::setEngineSurface(&engine_.surface);
}

bool Shell::startUp() {
    putInForce();
    state_ = ShellState{};
    abandoned_ = false;
    paused_ = false;

    // The settings key.
    registry_.open(text::programKeyPath(kProgramTitle));

    // An ENTER still held would count as a fresh press on the title screen.
    while (keyReported(platform::kKeyReturn)) platform::sleepMs(1);

    // The score registration record.
    prepareRegistration(*this);

    // The best score of this run, and the play time so far.
    bestScore_.set(0);
    state_.playTimeAtBest = 0;
    state_.storedPlayTime = registry_.readDword(text::kTimeValue);
    // The sound switches; a missing value means on.
    state_.switches.musicEnabled = registry_.readDwordOr(kMusicValue, 1) != 0;
    state_.switches.effectsEnabled = registry_.readDwordOr(kEffectsValue, 1) != 0;

    // The sound on the backend's devices, composed once.
    if (!audio_) audio_ = std::make_unique<audio::AudioStack>(platform::services());
    engine_.soundDevice.setSystem(audio_->sound());

    createWindow();

    // Texts: a fresh installation starts in Swedish.
    engine_.labels.attachWindow(window_->getHwnd());
    engine_.labels.setPanel(&window_->panel);
    const std::int32_t language = registry_.readDword(text::kLanguageValue);
    ui::selectStoredLanguage(engine_.labels, language);
    state_.english = language != 0;
    marked_.reset();
    markSwitches();

    createGame();
    if (engine_.soundDevice.refusedSound()) return abandon();
    state_.infoHeading = nullptr;
    state_.infoBody = nullptr;
    return true;
}

// The window with its menu, icon, back buffer and button column; the sound device plays
// through it.
void Shell::createWindow() {
    window_ = std::make_unique<ui::MainWindow>(platform::services().windows, &engine_.surface,
                                               &engine_.mouse, kProgramTitle);
    window_->setMenu(ui::kMainMenuId);
    window_->setIcon(kProgramIconId);
    window_->createBackBuffer(kPictureWidth, kPictureHeight);
    engine::setEngineSurface(&engine_.surface);
    buildPanel(window_->panel);
    window_->create();
    engine_.soundDevice.createDirectSound(window_->getHwnd());
}

// The game; its constructor requests the title screen.
void Shell::createGame() {
    game::GameServices services;
    services.keyboard = &engine_.keyboard;
    services.mouse = &engine_.mouse;
    services.paletteSink = window_.get();
    services.commands = this;
    services.soundDevice = &engine_.soundDevice;
    services.music = audio_->midi();
    services.switches = &state_.switches;
    game_ = std::make_unique<game::BarGame>(services);
    state_.scoreDisplay = game_->scoreDisplay();
}

// The mixer refused one of the program's sounds: the user is told, no pass is run, and the
// program ends with a failure (the settings are left as they are).
bool Shell::abandon() {
    if (platform::DialogSystem* dialogs = platform::services().dialogs)
        dialogs->messageBox(nullptr, "Error Duplicating SoundBuffer", "DirectSound",
                            platform::MessageButtons::Ok);
    abandoned_ = true;
    window_->close();
    return false;
}

bool Shell::isClosed() const { return !window_ || window_->isClosed(); }

void Shell::postCommand(std::uint16_t command) {
    if (window_) window_->command = command;
}

void Shell::runPass() {
    putInForce();
    window_->pumpMessages();
    if (window_->minimized) {
        pauseWhileMinimized();
        return;
    }
    if (paused_) resumeAfterMinimize();
    game_->tick();
    window_->present();
    dispatch(window_->takeCommand());
    markSwitches();
    newBestCheck();
    runRequestedDialogs();
    // F1 counts only while the window is in front: a key meant for another program must
    // never restart this game. It is queried either way, so such a press is used up.
    platform::KeyState* keys = platform::services().keys;
    const bool f1 = keyReported(platform::kKeyF1);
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

// Minimized, no game pass runs: the loop only looks at the window once a frame. The day's
// clock and the frame count take up again where they stood, so nobody waits meanwhile.
void Shell::pauseWhileMinimized() {
    if (!paused_) {
        paused_ = true;
        pausedAt_ = platform::timeGetTime();
    }
    platform::sleepMs(game_->frameInterval);
    dispatch(window_->takeCommand());
}

void Shell::resumeAfterMinimize() {
    paused_ = false;
    game_->skipTime(platform::timeGetTime() - pausedAt_);
}

// The Settings and Language menus mark the switches in force.
void Shell::markSwitches() {
    const Marks now{state_.switches.musicEnabled, state_.switches.effectsEnabled, state_.english};
    if (marked_ && *marked_ == now) return;
    marked_ = now;
    window_->markMenuItem(now.music ? ui::kCmdMusicOn : ui::kCmdMusicOff);
    window_->markMenuItem(now.effects ? ui::kCmdEffectsOn : ui::kCmdEffectsOff);
    window_->markMenuItem(now.english ? ui::kCmdEnglish : ui::kCmdSwedish);
}

void Shell::newBestCheck() {
    ShellState& s = state_;
    engine::Screen* current = game_->getCurrentScreen();
    if (game_->gameOver && s.scoreDisplay && s.scoreDisplay->get() > bestScore_.get() && current &&
        !current->held) {
        bestScore_.set(s.scoreDisplay->get());
        s.playTimeAtBest = playTimeThisRun();
        s.newBestPending = true;
    }
}

void Shell::runRequestedDialogs() {
    ShellState& s = state_;
    if (s.newBestPending) {
        game_->tick();
        runRegisterQuestion(*this);
        s.newBestPending = false;
        game_->resyncClock();
        game_->holdInterlude(20);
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
    putInForce();
    // Added to the time stored now: another copy of the program may have ended meanwhile.
    if (!abandoned_)
        registry_.addToDword(text::kTimeValue, static_cast<std::int32_t>(playTimeThisRun()));
    window_.reset();
    game_.reset();
    state_.scoreDisplay = nullptr;
}

int Shell::run() {
    const bool started = startUp();
    while (!isClosed()) runPass();
    shutDown();
    return started ? 0 : 1;
}

}  // namespace zavelle::shell
