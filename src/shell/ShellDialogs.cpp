// The dialogs and outside actions the shell schedules, through the online services and the
// dialog seam. Without a dialog backend a dialog does nothing, as a cancelled one would.
#include "shell/ShellDialogs.h"

#include "online/OnlineActions.h"
#include "online/WebLinks.h"
#include "platform/Services.h"
#include "shell/MessageDialogs.h"
#include "shell/Shell.h"
#include "text/TextTable.h"
#include "ui/MainWindow.h"

namespace zavelle::shell {

namespace {

// Fits a continuation without arguments to the callback a dialog calls with its int result. The
// number is dropped, so an answer has to reach the shell through the ShellState the dialog is
// given. The test is needed because calling an empty std::function throws.
platform::DialogFinished ignoringResult(std::function<void()> finished) {
    return [finished = std::move(finished)](int) {
        if (finished) finished();
    };
}

}  // namespace

void prepareRegistration(Shell& shell) {
    online::prepareOnlineServices(shell.registry(), shell.bestScore());
    online::setLinkTexts(&shell.engine().textTable);
}
// `finished` is passed on or called on either branch: moved into the dialog's callback, or run at
// once when there is no dialog system, so that a caller waiting for it can go on.
void runRegisterQuestion(Shell& shell, std::function<void()> finished) {
    if (platform::DialogSystem* dialogs = platform::services().dialogs)
        openRegisterQueryDialog(*dialogs, shell.window(), shell.engine().textTable, shell.state(),
                                ignoringResult(std::move(finished)));
    else if (finished)
        finished();
}
void runRegistration(Shell& shell, std::function<void()> finished) {
    ui::MainWindow* window = shell.window();
    // The play time is the stored milliseconds plus those of this run; as playTimeThisRun()
    // returns 0, a stored 90000 is passed on as 90000. The callback keeps the bare window pointer,
    // so it must not run after the window is destroyed.
    online::runRegistrationDialog(
        {shell.bestScore(), shell.state().scoreDisplay, shell.engine().textTable, shell.registry(),
         shell.state().playTimeAtBest,
         shell.state().storedPlayTime + static_cast<std::int32_t>(shell.playTimeThisRun()),
         [window] {
             if (window) window->present();
         },
         window ? window->getHwnd() : nullptr},
        std::move(finished));
}
// Takes no continuation, so without a dialog system it can simply return.
void tellNoBestScore(Shell& shell) {
    platform::DialogSystem* dialogs = platform::services().dialogs;
    if (!dialogs) return;
    const text::TextTable& texts = shell.engine().textTable;
    ui::MainWindow* window = shell.window();
    dialogs->messageBox(window ? window->getHwnd() : nullptr, texts.lookup("[reg_no_best]"),
                        texts.lookup("[regquery_head]"), platform::MessageButtons::Ok);
}
void runInformation(Shell& shell, std::function<void()> finished) {
    if (platform::DialogSystem* dialogs = platform::services().dialogs)
        openInfoDialog(*dialogs, shell.window(), shell.engine().textTable, shell.state(),
                       ignoringResult(std::move(finished)));
    else if (finished)
        finished();
}
void runSendGame(Shell& shell, std::function<void()> finished) {
    ui::MainWindow* window = shell.window();
    online::runSendGameDialog(
        shell.engine().textTable,
        [window] {
            if (window) window->present();
        },
        window ? window->getHwnd() : nullptr, std::move(finished));
}
void openRedirectPage(Shell&, const char* button) { online::openRedirectLink(button); }

}  // namespace zavelle::shell
