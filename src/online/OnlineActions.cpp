/*
 * Joins the shell to the online services: prepares the online state at start-up, opens two modal
 * dialogs and sends redirect links to the browser. Both dialog functions look up the dialog system
 * and the template, build a shared controller and pass it to openOwned, whose closing callback
 * keeps it alive. If either lookup fails, `finished` runs straight away, so a caller waiting for
 * it goes on in both cases.
 */
#include "online/OnlineActions.h"

#include <memory>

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
    // These steps fill the online state in force at this moment, so a shell has to put its own
    // state in force first.
    loadOnlineSettings(store);
    loadComputerId();
    prepareScoreRegistration(scoreRegistration(), bestScore.counter, store);
}

namespace {

// The controller lives until the dialog has finished: `finished` owns it.
template <class Controller>
void openOwned(platform::DialogSystem& dialogs, const platform::DialogTemplate& dialog,
               std::shared_ptr<Controller> controller, platform::WindowHandle owner,
               std::function<void()> finished) {
    // Taken before the call: the lambda moves `controller` away, and since arguments have no fixed
    // order of evaluation, `*controller` in the same call could dereference an emptied pointer.
    Controller& c = *controller;
    dialogs.openModal(dialog, c, owner,
                      [controller = std::move(controller), finished = std::move(finished)](int) {
                          if (finished) finished();
                      });
}

}  // namespace

void runRegistrationDialog(const RegistrationRun& run, std::function<void()> finished) {
    platform::DialogSystem* dialogs = platform::services().dialogs;
    const platform::DialogTemplate* dialog = ui::dialogTemplate(ui::kRegistrationDialogId);
    if (!dialogs || !dialog) {
        if (finished) finished();
        return;
    }
    auto controller = std::make_shared<RegistrationDialog>(
        RegistrationDialog::Context{scoreRegistration(), run.bestScore, run.scoreDisplay, run.texts,
                                    run.store, run.playTimeAtBest, run.totalPlayTime, run.repaint});
    openOwned(*dialogs, *dialog, std::move(controller), run.owner, std::move(finished));
}

void runSendGameDialog(const text::TextTable& texts, std::function<void()> repaint,
                       platform::WindowHandle owner, std::function<void()> finished) {
    platform::DialogSystem* dialogs = platform::services().dialogs;
    const platform::DialogTemplate* dialog = ui::dialogTemplate(ui::kSendGameDialogId);
    if (!dialogs || !dialog) {
        if (finished) finished();
        return;
    }
    auto controller =
        std::make_shared<SendGameDialog>(texts, scoreRegistration().userName, std::move(repaint));
    openOwned(*dialogs, *dialog, std::move(controller), owner, std::move(finished));
}

void openRedirectLink(const char* button) {
    // A null `button` becomes an empty name, as a string cannot be built from null.
    openInBrowser(redirectUrl(onlineSettings(), button ? button : ""));
}

}  // namespace zavelle::online
