// The dialogs and outside actions the shell schedules, through the online services and the
// dialog seam. Without a dialog backend a dialog does nothing, as a cancelled one would.
#include "shell/ShellDialogs.h"

#include "online/OnlineActions.h"
#include "ui/MainWindow.h"
#include "shell/MessageDialogs.h"
#include "platform/Services.h"
#include "shell/Shell.h"

namespace zavelle {

void prepareRegistration(Shell& shell) {
    prepareOnlineServices(shell.registry(), shell.bestScore());
}
void runRegisterQuestion(Shell& shell) {
    if (platform::DialogSystem* dialogs = platform::services().dialogs)
        runRegisterQueryDialog(*dialogs, shell.window(), shell.engine().textTable, shell.state());
}
void runRegistration(Shell& shell) {
    MainWindow* window = shell.window();
    runRegistrationDialog(
        {shell.bestScore(), shell.state().scoreDisplay, shell.engine().textTable, shell.registry(),
         shell.state().playTimeAtBest,
         shell.state().storedPlayTime + static_cast<std::int32_t>(shell.playTimeThisRun()),
         [window] {
             if (window) window->present();
         },
         window ? window->getHwnd() : nullptr});
}
void runInformation(Shell& shell) {
    if (platform::DialogSystem* dialogs = platform::services().dialogs)
        runInfoDialog(*dialogs, shell.window(), shell.engine().textTable, shell.state());
}
void runSendGame(Shell& shell) {
    MainWindow* window = shell.window();
    runSendGameDialog(
        shell.engine().textTable,
        [window] {
            if (window) window->present();
        },
        window ? window->getHwnd() : nullptr);
}
void openRedirectPage(Shell&, const char* button) { openRedirectLink(button); }

}  // namespace zavelle
