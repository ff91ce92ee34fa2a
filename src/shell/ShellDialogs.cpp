// The dialogs and outside actions the shell schedules, through the online services and the
// dialog seam. Without a dialog backend a dialog does nothing, as a cancelled one would.
#include "shell/ShellDialogs.h"

#include "online/OnlineActions.h"
#include "ui/MainWindow.h"
#include "shell/MessageDialogs.h"
#include "platform/Services.h"
#include "shell/Shell.h"

namespace zavelle::shell {

// Hands over the registry, so Shell::startUp opens the settings key before calling this.
void prepareRegistration(Shell& shell) {
    online::prepareOnlineServices(shell.registry(), shell.bestScore());
}
// With no dialog backend registrationRequested stays as it was, and the shell still clears
// newBestPending, so the question is not repeated each pass.
void runRegisterQuestion(Shell& shell) {
    if (platform::DialogSystem* dialogs = platform::services().dialogs)
        runRegisterQueryDialog(*dialogs, shell.window(), shell.engine().textTable, shell.state());
}
void runRegistration(Shell& shell) {
    ui::MainWindow* window = shell.window();
    // The total play time is the value read at start-up plus this run's share. The lambda copies
    // the window pointer, so the window has to outlive the dialog.
    online::runRegistrationDialog(
        {shell.bestScore(), shell.state().scoreDisplay, shell.engine().textTable, shell.registry(),
         shell.state().playTimeAtBest,
         shell.state().storedPlayTime + static_cast<std::int32_t>(shell.playTimeThisRun()),
         [window] {
             if (window) window->present();
         },
         window ? window->getHwnd() : nullptr});
}
// The heading and body are cleared by the dialog's OK, so without a backend they stay set although
// the shell drops the request.
void runInformation(Shell& shell) {
    if (platform::DialogSystem* dialogs = platform::services().dialogs)
        runInfoDialog(*dialogs, shell.window(), shell.engine().textTable, shell.state());
}
void runSendGame(Shell& shell) {
    ui::MainWindow* window = shell.window();
    online::runSendGameDialog(
        shell.engine().textTable,
        [window] {
            if (window) window->present();
        },
        window ? window->getHwnd() : nullptr);
}
void openRedirectPage(Shell&, const char* button) { online::openRedirectLink(button); }

}  // namespace zavelle::shell
