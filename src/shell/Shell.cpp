#include "shell/Shell.h"

#include "audio/AudioStack.h"
#include "engine/GuardedCounter.h"
#include "engine/Surface.h"
#include "online/ScoreRegistration.h"
#include "online/WebLinks.h"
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
    stopRecordingKeys();
    stopPausingDialogs();
    online::setLinkTexts(nullptr);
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
    openSettings();
    // An ENTER still held would count as a fresh press on the title screen.
    while (keyReported(platform::kKeyReturn)) platform::sleepMs(1);
    return finishStartUp();
}

void Shell::openSettings() {
    state_ = ShellState{};
    abandoned_ = false;
    paused_ = false;
    pauseAfterDialog_ = false;
    stage_ = PassStage::Begin;
    dialogOpen_ = false;
    settingsOpened_ = true;

    // The settings key.
    registry_.open(text::programKeyPath(kProgramTitle));
}

bool Shell::finishStartUp() {
    started_ = true;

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
    engine_.labels.attachMenu(&window_->menu, window_->getHwnd());
    engine_.labels.setPanel(&window_->panel);
    const std::int32_t language = registry_.readDword(text::kLanguageValue);
    ui::selectStoredLanguage(engine_.labels, language);
    state_.english = language != 0;
    marked_.reset();
    markSwitches();

    createGame();
    // From here on the game's key reads, frames and commands go into the proof.
    stopRecordingKeys();  // a second start-up records afresh, in front of the backend's keys
    recorder_.start(game_->clockBase, platform::services().keys);
    ticketApplied_ = false;
    if (platform::KeyState* reader = recorder_.keyReader()) platform::services().keys = reader;
    // From here on a dialog or box pauses the game while it is open.
    stopPausingDialogs();
    if (platform::DialogSystem* dialogs = platform::services().dialogs) {
        pausingDialogs_.wrap(dialogs);
        platform::services().dialogs = &pausingDialogs_;
    }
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
    services.text = [this](const char* key) { return engine_.textTable.lookup(key); };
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
    blocking_ = true;
    advance();  // waits only for a dialog that finishes later
    blocking_ = false;
}

Shell::StepResult Shell::step() {
    putInForce();
    if (!started_) {
        if (!settingsOpened_) openSettings();
        // An ENTER still held would count as a fresh press on the title screen.
        if (keyReported(platform::kKeyReturn)) return StepResult::Waiting;
        finishStartUp();
        return isClosed() ? StepResult::Closed : StepResult::Waiting;
    }
    if (isClosed()) return StepResult::Closed;
    if (dialogOpen_) return StepResult::Waiting;
    return advance() == Progress::PassEnded ? StepResult::Ran : StepResult::Waiting;
}

std::uint32_t Shell::msUntilDue() const {
    if (!started_ || dialogOpen_ || isClosed()) return 0;
    switch (stage_) {
        case PassStage::Frame:
        case PassStage::BestFrame:
            return game_->msUntilFrame();
        case PassStage::Paused: {
            const std::uint32_t slept = platform::timeGetTime() - sleepStart_;
            return slept < game_->frameInterval ? game_->frameInterval - slept : 0;
        }
        default:
            return 0;
    }
}

std::function<void()> Shell::dialogOpening(std::function<void()> then) {
    dialogOpen_ = true;
    return [this, then = std::move(then)] {
        dialogOpen_ = false;
        if (then) then();
    };
}

// One pass as stages, run until the pass ends or a stage must wait: for its frame to be due,
// for the minimized pause to pass, or for a dialog to finish. Blocking (runPass), the waits
// sleep as the loop always did and the dialogs run to their end inside openModal.
Shell::Progress Shell::advance() {
    ShellState& s = state_;
    for (;;) {
        if (dialogOpen_) return Progress::Waiting;
        switch (stage_) {
            case PassStage::Begin: {
                recorder_.beginPass();
                window_->pumpMessages();
                std::uint32_t menuSince = 0;
                const bool menuPause = window_->takeMenuPause(menuSince);
                if (window_->minimized || menuPause || pauseAfterDialog_) {
                    // Minimized or behind an open menu, no game pass runs: the loop only
                    // looks at the window once a frame. The day's clock and the frame count
                    // take up again where they stood, so nobody waits meanwhile. A menu's
                    // pause counts from its opening (the system's menu loop may have held
                    // this very pump). After a dialog one such pass runs, and the time the
                    // dialog was open is skipped as well (dialogClosed set the pause).
                    pauseAfterDialog_ = false;
                    if (!paused_) {
                        paused_ = true;
                        pausedAt_ = menuPause ? menuSince : platform::timeGetTime();
                    }
                    recorder_.minimizedPass();
                    sleepStart_ = platform::timeGetTime();
                    stage_ = PassStage::Paused;
                    break;
                }
                if (paused_) resumeAfterMinimize();
                game_->beginTick();
                stage_ = PassStage::Frame;
                break;
            }
            case PassStage::Paused:
                if (blocking_) {
                    platform::sleepMs(game_->frameInterval);
                } else if (platform::timeGetTime() - sleepStart_ < game_->frameInterval) {
                    return Progress::Waiting;
                }
                stage_ = PassStage::Begin;
                dispatchTaken();
                endRecordedPass();
                return Progress::PassEnded;  // a dialog the command opened ends it later
            case PassStage::Frame:
                if (blocking_) {
                    game_->waitForFrame();
                } else if (!game_->frameDue()) {
                    return Progress::Waiting;
                }
                runGameFrame();
                window_->present();
                stage_ = PassStage::AfterCommand;
                dispatchTaken();
                break;
            case PassStage::AfterCommand:
                markSwitches();
                newBestCheck();
                if (s.newBestPending) {
                    game_->beginTick();
                    stage_ = PassStage::BestFrame;
                } else {
                    stage_ = PassStage::Registration;
                }
                break;
            case PassStage::BestFrame:
                if (blocking_) {
                    game_->waitForFrame();
                } else if (!game_->frameDue()) {
                    return Progress::Waiting;
                }
                runGameFrame();
                stage_ = PassStage::Registration;
                runRegisterQuestion(*this, dialogOpening([this] {
                    state_.newBestPending = false;
                    game_->resyncClock();
                    game_->holdInterlude(20);
                }));
                break;
            case PassStage::Registration:
                stage_ = PassStage::Information;
                if (s.registrationRequested) {
                    if (bestScore_.get() > 0) {
                        // The proof goes with the registration; an accepted one clears the
                        // best.
                        online::scoreRegistration().proof = recorder_.proofBytes();
                        runRegistration(*this, dialogOpening([this] {
                            if (bestScore_.get() == 0) recorder_.registrationAccepted();
                            game_->resyncClock();
                            state_.registrationRequested = false;
                        }));
                    } else {
                        s.registrationRequested = false;
                        tellNoBestScore(*this);
                    }
                }
                break;
            case PassStage::Information:
                stage_ = PassStage::End;
                if (s.infoPending)
                    runInformation(*this, dialogOpening([this] {
                        state_.infoPending = false;
                        game_->resyncClock();
                    }));
                break;
            case PassStage::End: {
                // F1 counts only while the window is in front: a key meant for another
                // program must never restart this game. It is queried either way, so such a
                // press is used up.
                platform::KeyState* keys = platform::services().keys;
                const bool f1 = keyReported(platform::kKeyF1);
                if (f1 && keys && keys->mainWindowInFront()) game_->newGame();
                stage_ = PassStage::Begin;
                endRecordedPass();
                return Progress::PassEnded;
            }
        }
    }
}

// The frame's rules, and the clock reading they used, for the proof.
void Shell::runGameFrame() {
    game_->runFrame();
    recorder_.frame(game_->frameTime());
}

void Shell::endRecordedPass() {
    recorder_.endPass(game_ ? game_->stateHash() : 0, bestScore_.get());
}

void Shell::dispatchTaken() {
    const std::uint16_t command = window_->takeCommand();
    recorder_.command(command);
    dispatch(command);
}

void Shell::stopRecordingKeys() {
    platform::KeyState* reader = recorder_.keyReader();
    if (reader && platform::services().keys == reader)
        platform::services().keys = recorder_.backendKeys();
}

void Shell::stopPausingDialogs() {
    if (platform::services().dialogs == &pausingDialogs_)
        platform::services().dialogs = pausingDialogs_.inner();
}

// A dialog or box was open from `openedAt` on: the game stands still for that time, as if
// minimized, and the next pass is a paused one that the resume after it ends.
void Shell::dialogClosed(std::uint32_t openedAt) {
    if (!game_ || abandoned_) return;
    if (!paused_) {
        paused_ = true;
        pausedAt_ = openedAt;
    }
    pauseAfterDialog_ = true;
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

void Shell::resumeAfterMinimize() {
    paused_ = false;
    const std::uint32_t skipped = platform::timeGetTime() - pausedAt_;
    recorder_.resumed(skipped);
    game_->skipTime(skipped);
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
        recorder_.newBest(bestScore_.get());
        s.playTimeAtBest = playTimeThisRun();
        s.newBestPending = true;
    }
}

void Shell::shutDown() {
    if (!window_ && !game_) return;
    putInForce();
    // Added to the time stored now: another copy of the program may have ended meanwhile.
    if (!abandoned_)
        registry_.addToDword(text::kTimeValue, static_cast<std::int32_t>(playTimeThisRun()));
    stopRecordingKeys();
    stopPausingDialogs();
    online::setLinkTexts(nullptr);
    window_.reset();
    game_.reset();
    state_.scoreDisplay = nullptr;
    started_ = false;
    settingsOpened_ = false;
}

void Shell::useSeedTicket(online::SeedTicket ticket) {
    if (!ticketApplied_) ticket_ = std::move(ticket);
}

void Shell::applySeedTicket() {
    if (ticketApplied_ || !game_) return;
    if (!ticket_ && ticketRequest_) ticket_ = ticketRequest_->take();
    if (!ticket_) return;
    game_->reseed(ticket_->seed);
    recorder_.reseed(ticket_->ticket, ticket_->seed);
    ticket_.reset();
    ticketApplied_ = true;
}

int Shell::run() {
    const bool started = startUp();
    // Away from the passes: the first frame does not wait for the score server.
    if (started) {
        putInForce();
        ticketRequest_ = std::make_unique<online::TicketRequest>();
        ticketRequest_->start(platform::services().internet, online::onlineSettings(),
                              online::scoreRegistration().userName);
    }
    while (!isClosed()) runPass();
    shutDown();
    return started ? 0 : 1;
}

}  // namespace zavelle::shell
