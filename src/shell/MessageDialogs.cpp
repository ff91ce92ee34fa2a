/*
 * Fills in the two message dialogs and turns their buttons into changes of ShellState, which is
 * how the answers reach the shell's passes. The open functions build a controller for each dialog
 * and hand it to openOwned, which keeps it alive until the dialog system lets go of the finish
 * callback.
 */
#include "shell/MessageDialogs.h"

#include <memory>

#include "shell/ShellState.h"
#include "text/TextTable.h"
#include "ui/MainWindow.h"
#include "ui/Templates.h"

namespace zavelle::shell {

namespace {
constexpr int kQueryTextId = 1009;
constexpr int kInfoTextId = 1007;
}  // namespace

void MessageDialog::onMove(platform::Dialog&) {
    if (window_) window_->present();
}

// The buttons are labelled in either case; without a pending best the title and the question stay
// as the template has them.
void RegisterQueryDialog::onOpen(platform::Dialog& dialog) {
    dialog.setControlText(platform::kIdYes, texts_.lookup("[yes]"));
    dialog.setControlText(platform::kIdNo, texts_.lookup("[no]"));
    if (shell_.newBestPending) {
        dialog.setTitle(texts_.lookup("[regquery_head]"));
        dialog.setControlText(kQueryTextId, texts_.lookup("[regquery_body]"));
        dialog.focusControl(platform::kIdYes);
    }
}

// The request is recorded before the dialog ends, because the callback from Shell::advance clears
// newBestPending. Other controls leave the dialog open.
void RegisterQueryDialog::onCommand(platform::Dialog& dialog, int controlId) {
    if (controlId == platform::kIdYes) {
        if (shell_.newBestPending) shell_.registrationRequested = true;
        dialog.end(controlId);
    } else if (controlId == platform::kIdNo || controlId == platform::kIdCancel) {
        dialog.end(platform::kIdNo);  // ESC and the close box answer No
    }
}

// A null heading or body leaves the template's own text standing.
void InfoDialog::onOpen(platform::Dialog& dialog) {
    if (shell_.infoHeading) dialog.setTitle(shell_.infoHeading);
    if (shell_.infoBody) dialog.setControlText(kInfoTextId, shell_.infoBody);
    dialog.setControlText(platform::kIdOk, texts_.lookup("[ok]"));
}

// The texts belong to the text table, so the pointers are only dropped, not freed. infoPending is
// left to the shell's finish callback.
void InfoDialog::onCommand(platform::Dialog& dialog, int controlId) {
    if (controlId != platform::kIdOk && controlId != platform::kIdCancel) return;
    shell_.infoHeading = nullptr;
    shell_.infoBody = nullptr;
    dialog.end(platform::kIdOk);  // ESC and the close box close it as OK does
}

namespace {

// The finish callback shares ownership of the controller, since openModal may return while the
// dialog is still open and using it.
template <class Controller>
void openOwned(platform::DialogSystem& dialogs, int templateId,
               std::shared_ptr<Controller> controller, ui::MainWindow* window,
               platform::DialogFinished finished) {
    // Taken before the call: arguments are evaluated in no fixed order, so reading `controller`
    // beside the move into the lambda could find it empty. The move leaves the object itself in
    // place.
    Controller& c = *controller;
    dialogs.openModal(
        *ui::dialogTemplate(templateId), c, window ? window->getHwnd() : nullptr,
        [controller = std::move(controller), finished = std::move(finished)](int result) {
            if (finished) finished(result);
        });
}

}  // namespace

// The controller keeps references to `texts` and `shell` and the bare window pointer, so all three
// must outlast the dialog, not just this call.
void openRegisterQueryDialog(platform::DialogSystem& dialogs, ui::MainWindow* window,
                             const text::TextTable& texts, ShellState& shell,
                             platform::DialogFinished finished) {
    openOwned(dialogs, ui::kRegisterQueryDialogId,
              std::make_shared<RegisterQueryDialog>(shell, texts, window), window,
              std::move(finished));
}

void openInfoDialog(platform::DialogSystem& dialogs, ui::MainWindow* window,
                    const text::TextTable& texts, ShellState& shell,
                    platform::DialogFinished finished) {
    openOwned(dialogs, ui::kInfoDialogId, std::make_shared<InfoDialog>(shell, texts, window),
              window, std::move(finished));
}

}  // namespace zavelle::shell
