/*
 * Runs a dialog that collects a sender and a recipient, builds a web link from them and opens it
 * in the browser. Opening fills in the labels and the proposed sender; OK checks the fields,
 * starts the browser in the background and, if that worked, puts a yes-or-no question. The dialog
 * closes on Cancel or on a No to that question.
 */
#include "online/SendGameDialog.h"

#include "online/ScoreRegistration.h"
#include "online/TypedFields.h"
#include "online/WebLinks.h"
#include "text/TextTable.h"
#include "ui/Templates.h"

namespace zavelle::online {

void SendGameDialog::onOpen(platform::Dialog& dialog) {
    dialog.setTitle(texts_.lookup("[sendgame_head]"));
    dialog.setControlText(kInstructions, texts_.lookup("[sendgame_body]"));
    dialog.setControlText(platform::kIdOk, texts_.lookup("[sendgame_send]"));
    dialog.setControlText(platform::kIdCancel, texts_.lookup("[cancel]"));
    dialog.setControlText(kSenderGroup, texts_.lookup("[sendgame_sender]"));
    dialog.setControlText(kRecipientGroup, texts_.lookup("[sendgame_recipient]"));
    dialog.limitText(kSender, static_cast<int>(kAddressLimit));
    dialog.limitText(kRecipient, static_cast<int>(kAddressLimit));
    // The proposal is cut to the same 99 characters as the typing limit, so the field starts
    // within it.
    dialog.setControlText(kSender, sender_.substr(0, kAddressLimit));
    dialog.setMessageLabels({texts_.lookup("[ok]"), texts_.lookup("[cancel]"),
                             texts_.lookup("[yes]"), texts_.lookup("[no]")});
    // The typing starts in the first empty field.
    dialog.focusControl(dialog.controlText(kSender).empty() ? kSender : kRecipient);
}

void SendGameDialog::onCommand(platform::Dialog& dialog, int controlId) {
    if (sending_) return;
    if (controlId == platform::kIdCancel) {
        dialog.end(0);
        return;
    }
    if (controlId != platform::kIdOk) return;
    if (!typedFieldsSendable(
            dialog, texts_, {{kSender, "[sendgame_sender]"}, {kRecipient, "[sendgame_recipient]"}}))
        return;
    std::string sender = dialog.controlText(kSender).substr(0, kAddressLimit);
    std::string friendAddress = dialog.controlText(kRecipient).substr(0, kAddressLimit);
    const std::string url = sendGameLink(ScoreRegistration::kGameId, sender, friendAddress);
    bool started = false;
    sending_ = true;
    dialog.enableControl(platform::kIdOk, false);
    dialog.enableControl(platform::kIdCancel, false);
    // Both lambdas hold references to locals and `started` is read right after, so this relies on
    // runInBackground returning only when the work and the follow-up have run.
    dialog.runInBackground([&] { started = startBrowser(url); },
                           [&] {
                               sending_ = false;
                               dialog.enableControl(platform::kIdOk, true);
                               dialog.enableControl(platform::kIdCancel, true);
                           });
    if (!started) {
        // Nothing was sent: no success question, and what was typed stays.
        showBrowserFailure();
        return;
    }
    platform::MessageAnswer answer =
        dialog.messageBox(texts_.lookup("[sendpage_body]"), texts_.lookup("[sendpage_head]"),
                          platform::MessageButtons::YesNo);
    // No closes the dialog; Yes keeps it open with the sender in place and the recipient emptied
    // below, ready for another address.
    if (answer == platform::MessageAnswer::No) dialog.end(0);
    dialog.setControlText(kRecipient, "");
}

void SendGameDialog::onMove(platform::Dialog&) {
    // The callback may be empty, and calling an empty std::function throws.
    if (repaint_) repaint_();
}

}  // namespace zavelle::online
