/*
 * Carries out the menu and button commands: Shell::dispatch searches kCommands for the id and
 * calls the function beside it. Information and registration are only requested here, through
 * flags in ShellState that later stages of Shell::advance take up after the frame. The sound and
 * language commands change both the state in force and the stored setting.
 */
#include "shell/Commands.h"

#include "shell/Shell.h"
#include "shell/ShellDialogs.h"
#include "ui/CommandIds.h"
#include "ui/MainWindow.h"

namespace zavelle::shell {

namespace {

void newGame(Shell& shell) { shell.game()->newGame(); }

// Ignored off the title screen. The seed ticket goes first, so that any reseeding is done before
// the start is requested; without a ticket the game keeps the seed it has.
void startFromTitle(Shell& shell) {
    game::BarGame& game = *shell.game();
    if (!game.onTitle) return;
    shell.applySeedTicket();
    game.resyncClock();
    game.startRequested = true;
}

void quit(Shell& shell) { shell.window()->close(); }

// As F11: the window takes it up at its next present.
void fullScreen(Shell& shell) { shell.window()->onMaximize(); }

// The texts are looked up at once, so they are in the language in force when the command came, not
// when the dialog opens.
void showInfo(Shell& shell, const char* headingKey, const char* bodyKey) {
    ShellState& s = shell.state();
    const text::TextTable& texts = shell.engine().textTable;
    s.infoHeading = texts.lookup(headingKey);
    s.infoBody = texts.lookup(bodyKey);
    s.infoPending = true;
}

void gameRules(Shell& shell) {
    showInfo(shell, "[txt_info_gamerules_head]", "[txt_info_gamerules_body]");
}
void competitionInfo(Shell& shell) {
    showInfo(shell, "[txt_info_compoinfo_head]", "[txt_info_compoinfo_body]");
}
void makerInfo(Shell& shell) { showInfo(shell, "[txt_info_ovuno_head]", "[txt_info_ovuno_body]"); }

// Counts only after a game has ended; Shell::advance then still checks that there is a best score
// above 0 to register.
void requestRegistration(Shell& shell) {
    if (shell.game()->gameOver) shell.state().registrationRequested = true;
}

// dialogOpening marks a dialog as open before runSendGame starts, and the passes wait until the
// callback it returns has run.
void sendGame(Shell& shell) {
    runSendGame(shell, shell.dialogOpening([&shell] { shell.game()->resyncClock(); }));
}

void makerPage(Shell& shell) { openRedirectPage(shell, "ovuno"); }
void clientPage(Shell& shell) { openRedirectPage(shell, "zavelle"); }
void clientPage2(Shell& shell) { openRedirectPage(shell, "tevelo"); }

// The game reads the same switches through a pointer, and the stored value is what the next
// start-up reads.
void setMusic(Shell& shell, bool on) {
    shell.state().switches.musicEnabled = on;
    shell.registry().writeDword(kMusicValue, on ? 1 : 0);
}
void setEffects(Shell& shell, bool on) {
    shell.state().switches.effectsEnabled = on;
    shell.registry().writeDword(kEffectsValue, on ? 1 : 0);
}
void musicOn(Shell& shell) { setMusic(shell, true); }
void musicOff(Shell& shell) { setMusic(shell, false); }
void effectsOn(Shell& shell) { setEffects(shell, true); }
void effectsOff(Shell& shell) { setEffects(shell, false); }

// Start-up takes any stored value but 0 as English.
void english(Shell& shell) {
    shell.registry().writeDword(text::kLanguageValue, 1);
    shell.engine().labels.setLanguage(text::englishTable);
    shell.state().english = true;
}
void swedish(Shell& shell) {
    shell.registry().writeDword(text::kLanguageValue, 0);
    shell.engine().labels.setLanguage(text::swedishTable);
    shell.state().english = false;
}

// Ids must be unique: dispatch stops at the first match, so a second entry for an id would never
// run.
constexpr CommandEntry kCommands[] = {
    {ui::kCmdNewGame, newGame},
    {ui::kCmdStart, startFromTitle},
    {ui::kCmdQuit, quit},
    {ui::kCmdFullScreen, fullScreen},
    {ui::kCmdGameRules, gameRules},
    {ui::kCmdCompetitionInfo, competitionInfo},
    {ui::kCmdInfoMaker, makerInfo},
    {ui::kCmdRegister, requestRegistration},
    {ui::kCmdSendGame, sendGame},
    {ui::kCmdMakerPage, makerPage},
    {ui::kCmdClientPage, clientPage},
    {ui::kCmdClientPage2, clientPage2},
    {ui::kCmdMusicOn, musicOn},
    {ui::kCmdMusicOff, musicOff},
    {ui::kCmdEffectsOn, effectsOn},
    {ui::kCmdEffectsOff, effectsOff},
    {ui::kCmdEnglish, english},
    {ui::kCmdSwedish, swedish},
};

}  // namespace

std::span<const CommandEntry> commandTable() { return kCommands; }

}  // namespace zavelle::shell
