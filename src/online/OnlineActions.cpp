/*
 * Connects the shell with the online services: start-up preparation, two modal dialogs and the
 * redirect links. Preparation fills the process-wide settings, computer identifier and
 * registration record, which the dialogs and links then read, so it belongs before them. Each
 * dialog function builds its controller on the stack and hands it to the dialog system.
 */
#include "online/OnlineActions.h"

#include "engine/CounterNode.h"
#include "online/MachineIdentity.h"
#include "online/OnlineSettings.h"
#include "online/RegistrationDialog.h"
#include "online/ScoreRegistration.h"
#include "online/SendGameDialog.h"
#include "online/WebLinks.h"
#include "platform/DialogSystem.h"
#include "platform/Services.h"
#include "ui/Templates.h"

namespace zavelle::online {

void prepareOnlineServices(text::RegistryStore& store, engine::CounterNode& bestScore) {
    loadOnlineSettings(store);
    loadComputerId();
    prepareScoreRegistration(scoreRegistration(), bestScore.counter, store);
}

void runRegistrationDialog(const RegistrationRun& run) {
    platform::DialogSystem* dialogs = platform::services().dialogs;
    const platform::DialogTemplate* dialog = ui::dialogTemplate(ui::kRegistrationDialogId);
    // Without a dialog system or the template the call returns silently, and the caller gets no
    // sign that nothing was shown.
    if (!dialogs || !dialog) return;
    RegistrationDialog controller({scoreRegistration(), run.bestScore, run.scoreDisplay, run.texts,
                                   run.store, run.playTimeAtBest, run.totalPlayTime, run.repaint});
    // The controller and the references in `run` need to live only as long as this modal call.
    dialogs->runModal(*dialog, controller, run.owner);
}

void runSendGameDialog(const text::TextTable& texts, std::function<void()> repaint,
                       platform::WindowHandle owner) {
    platform::DialogSystem* dialogs = platform::services().dialogs;
    const platform::DialogTemplate* dialog = ui::dialogTemplate(ui::kSendGameDialogId);
    if (!dialogs || !dialog) return;
    SendGameDialog controller(texts, scoreRegistration().userName, std::move(repaint));
    dialogs->runModal(*dialog, controller, owner);
}

void openRedirectLink(const char* button) {
    // A null button becomes an empty name, because building a string from a null pointer is
    // undefined.
    openInBrowser(redirectUrl(onlineSettings(), button ? button : ""));
}

}  // namespace zavelle::online
