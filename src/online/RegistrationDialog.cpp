/*
 * Drives the registration dialog from the typed name and password to the server's answer. OK leads
 * to submit, which fills the record, copies it into a Transfer and has send work on that copy in
 * the background while the dialog still takes commands. If the work completes, its results are
 * copied back and handleReply picks the outcome; if it is abandoned, the copy is dropped and the
 * dialog offers another try. `sending_` marks the time in between, when onCommand accepts just
 * Cancel and the sign-up button.
 */
#include "online/RegistrationDialog.h"

#include <atomic>
#include <limits>
#include <string>

#include "engine/CounterNode.h"
#include "engine/GuardedCounter.h"
#include "online/HttpClient.h"
#include "online/MachineIdentity.h"
#include "online/OnlineSettings.h"
#include "online/ScoreForm.h"
#include "online/ScoreRegistration.h"
#include "online/TypedFields.h"
#include "online/WebLinks.h"
#include "platform/Services.h"
#include "platform/SystemInfo.h"
#include "text/RegistryStore.h"
#include "text/TextTable.h"
#include "ui/Templates.h"

namespace zavelle::online {

namespace {
constexpr std::size_t kTitleCapacity = 99;      // a 100-character buffer
constexpr std::uint32_t kTimeoutSlackMs = 250;  // a transfer this close to the limit timed out

platform::MessageLabels messageLabels(const text::TextTable& texts) {
    return {texts.lookup("[ok]"), texts.lookup("[cancel]"), texts.lookup("[yes]"),
            texts.lookup("[no]")};
}

// What a send reads and writes of the record, from one record to another.
void copySendFields(const ScoreRegistration& from, ScoreRegistration& to) {
    // Used in both directions: out before a send and back after it. A new field that a send reads
    // or changes has to be added here, or it is lost without notice. The guard words are left out
    // because submit copies them outwards only.
    to.userName = from.userName;
    to.password = from.password;
    to.score = from.score;
    to.playTimeAtBest = from.playTimeAtBest;
    to.totalPlayTime = from.totalPlayTime;
    to.tampered = from.tampered;
    to.status = from.status;
    to.version = from.version;
    to.gameId = from.gameId;
    to.reservedNumber = from.reservedNumber;
    for (int i = 0; i < 3; ++i) to.reservedTexts[i] = from.reservedTexts[i];
    to.replyReceived = from.replyReceived;
    to.proof = from.proof;
    to.proofPath = from.proofPath;
    to.proofAnswer = from.proofAnswer;
}

// The system as the machine's measurement sees it; once the send is abandoned its clock
// jumps far ahead, so that a measurement under way ends at once.
class AbandonableSystem : public platform::SystemInfo {
  public:
    AbandonableSystem(platform::SystemInfo& system, const std::atomic<bool>& abandoned)
        : system_(system), abandoned_(abandoned) {}
    platform::OsVersion osVersion() override { return system_.osVersion(); }
    platform::ProcessorType processorType() override { return system_.processorType(); }
    std::string ownFilePath() override { return system_.ownFilePath(); }
    bool randomGuid(std::array<std::uint8_t, 16>& out) override { return system_.randomGuid(out); }
    std::time_t wallSeconds() override {
        return abandoned_ ? std::numeric_limits<std::time_t>::max() / 2 : system_.wallSeconds();
    }

  private:
    platform::SystemInfo& system_;
    const std::atomic<bool>& abandoned_;
};
}  // namespace

// One send: the work owns it with the dialog, and works on a copy of the record, so an
// abandoned send runs out on its own and nothing of it reaches the dialog or the record.
struct RegistrationDialog::Transfer {
    // The dialog reads `record` and `ms` only in the completion step, once the work is done.
    // `abandoned` is set while the work may still be running, which is why it alone is atomic.
    ScoreRegistration record;
    std::uint32_t ms = 0;
    std::atomic<bool> abandoned{false};
};

// Picks the text for a send that brought no usable reply. A server that did respond is reported
// first, however long it took; only then does the elapsed time separate a timeout from an
// unreachable server.
std::string RegistrationDialog::failureReason(const text::TextTable& texts,
                                              std::int32_t errorNumber, std::uint32_t elapsedMs,
                                              long timeoutSeconds) {
    if (errorNumber == TransferStatus::kNoResult || (errorNumber >= 100 && errorNumber <= 599))
        return texts.lookup("[reg_fail_server]");
    // With no positive time limit this is 0, which turns the timeout test off; without that check
    // every failure would count as a timeout. The longest limit the settings accept, 3600 seconds,
    // gives 3,600,000 ms and fits in 32 bits.
    const std::uint32_t limitMs =
        static_cast<std::uint32_t>(timeoutSeconds > 0 ? timeoutSeconds : 0) * 1000u;
    // With a limit of 30 seconds, 29,800 ms plus the slack is 30,050 and counts as a timeout;
    // 29,700 ms gives 29,950 and does not.
    if (limitMs > 0 && elapsedMs + kTimeoutSlackMs >= limitMs) {
        std::string text = texts.lookup("[reg_fail_timeout]");
        constexpr std::string_view kSeconds = "{seconds}";
        // A translated text without the placeholder is shown unchanged.
        if (std::size_t at = text.find(kSeconds); at != std::string::npos)
            text.replace(at, kSeconds.size(), std::to_string(timeoutSeconds));
        return text;
    }
    return texts.lookup("[reg_fail_unreachable]");
}

std::string RegistrationDialog::proofResult(const text::TextTable& texts,
                                            const ScoreRegistration& record) {
    const ProofAnswer& answer = record.proofAnswer;
    // "none": a server that names a path but takes no proof there.
    if (record.proofPath.empty() || answer.kind == "none") return texts.lookup("[reg_proof_none]");
    // From here on the order matters: an unanswered proof has no verdict to read, and a verified
    // one is reported as such whatever its kind says. What remains is either "busy" or a refusal
    // with a reason.
    if (!answer.answered) return texts.lookup("[reg_proof_unanswered]");
    if (answer.verified) return texts.lookup("[reg_proof_verified]");
    if (answer.kind == "busy") return texts.lookup("[reg_proof_busy]");
    static constexpr std::string_view kKinds[] = {"unreadable", "version", "replay", "score",
                                                  "time",       "limits",  "link",   "ticket"};
    // The server's word is used as part of a text key only if it is in the list: "replay" gives
    // "[reg_why_replay]", while an unknown kind keeps the general reason. A new kind needs an
    // entry in the list and a text in the table.
    std::string why = "[reg_why_other]";
    for (std::string_view kind : kKinds)
        if (answer.kind == kind) why = "[reg_why_" + std::string(kind) + "]";
    std::string text = texts.lookup("[reg_proof_refused]");
    constexpr std::string_view kWhy = "{why}";
    if (std::size_t at = text.find(kWhy); at != std::string::npos)
        text.replace(at, kWhy.size(), texts.lookup(why.c_str()));
    return text;
}

void RegistrationDialog::onOpen(platform::Dialog& dialog) {
    const text::TextTable& texts = context_.texts;
    ScoreRegistration& record = context_.record;
    std::string title = std::string(texts.lookup("[reg_head_begin]")) +
                        std::to_string(context_.bestScore.get()) + texts.lookup("[reg_head_end]");
    if (title.size() > kTitleCapacity) title.resize(kTitleCapacity);
    dialog.setTitle(title);
    dialog.setControlText(kExplanation, texts.lookup("[reg_body]"));
    // submit cuts the typed text to these same limits, so both places have to use the same
    // constants.
    dialog.limitText(kUserName, static_cast<int>(ScoreRegistration::kDialogUserNameLimit));
    dialog.limitText(kPassword, static_cast<int>(ScoreRegistration::kDialogPasswordLimit));
    dialog.setControlText(kUserName, record.userName);
    dialog.setControlText(kPassword, record.password);
    dialog.setControlText(platform::kIdOk, texts.lookup("[ok]"));
    dialog.setControlText(platform::kIdCancel, texts.lookup("[cancel]"));
    dialog.setControlText(kNewUser, texts.lookup("[reg_newuser_btn]"));
    dialog.setControlText(kUserGroup, texts.lookup("[reg_user_grp]"));
    dialog.setControlText(kPasswordGroup, texts.lookup("[reg_passwd_grp]"));
    dialog.setControlText(kFailureReason, "");
    dialog.setMessageLabels(messageLabels(texts));
    // The focus goes to the first thing still missing: the name, then the password, and OK when
    // both are already filled in.
    if (record.userName.empty()) {
        dialog.focusControl(kUserName);
    } else if (record.password.empty()) {
        dialog.focusControl(kPassword);
    } else {
        dialog.focusControl(platform::kIdOk);
    }
}

void RegistrationDialog::onCommand(platform::Dialog& dialog, int controlId) {
    // While the form is on its way Cancel (ESC, the close box) abandons it, and the sign-up
    // page can be asked for.
    if (sending_) {
        // This does not close the dialog: the next line returns, and submit then shows the
        // cancelled state. Closing takes a second Cancel, once `sending_` is false again.
        if (controlId == platform::kIdCancel) dialog.abandonBackground();
        // This also stops a second OK from starting another send inside the first.
        if (controlId != kNewUser) return;
    }
    switch (controlId) {
        case platform::kIdOk:
            submit(dialog);
            break;
        case platform::kIdCancel:
            dialog.end(0);
            break;
        case kNewUser:
            // Reached during a send as well, since the page opens in the browser and leaves the
            // transfer alone.
            openInBrowser(redirectUrl(onlineSettings(), "new_user"));
            break;
        default:
            break;
    }
}

void RegistrationDialog::onMove(platform::Dialog&) {
    if (context_.repaint) context_.repaint();
}

void RegistrationDialog::submit(platform::Dialog& dialog) {
    const text::TextTable& texts = context_.texts;
    ScoreRegistration& record = context_.record;
    // Checked before the record is touched, so refused input leaves the earlier name and password
    // in place.
    if (!typedFieldsSendable(dialog, texts,
                             {{kUserName, "[reg_user_grp]"}, {kPassword, "[reg_passwd_grp]"}}))
        return;
    record.userName =
        dialog.controlText(kUserName).substr(0, ScoreRegistration::kDialogUserNameLimit);
    record.password =
        dialog.controlText(kPassword).substr(0, ScoreRegistration::kDialogPasswordLimit);
    platform::sleepMs(10);
    // Nothing is sent without both fields, but what was typed is already in the record and is
    // proposed when the dialog opens on it again.
    if (record.userName.empty() || record.password.empty()) return;

    // Filled in afresh for each try, because handleReply sets the record's score to 0 even when
    // the send failed.
    record.score = context_.bestScore.get();
    record.playTimeAtBest = static_cast<std::int32_t>(context_.playTimeAtBest);
    record.totalPlayTime = context_.totalPlayTime;
    record.tampered = engine::tamperDetected();
    dialog.setControlText(platform::kIdOk, texts.lookup("[reg_sending_btn]"));
    dialog.setControlText(kFailureReason, "");
    dialog.enableControl(platform::kIdOk, false);

    // Shared so that the work's lambda can hold it by value: an abandoned send may still be using
    // it after submit has returned.
    auto transfer = std::make_shared<Transfer>();
    copySendFields(record, transfer->record);
    for (int i = 0; i < 2; ++i) transfer->record.guardWords[i] = record.guardWords[i];
    bool answered = false;
    sending_ = true;
    // The completion step captures submit's locals by reference and sets `answered`, which is read
    // right after this call. It therefore has to run before runInBackground returns, or not at
    // all.
    dialog.runInBackground([transfer] { send(*transfer); },
                           [&] {
                               answered = true;
                               copySendFields(transfer->record, record);
                               transferMs_ = transfer->ms;
                           });
    sending_ = false;
    // Comes before handleReply because several outcomes leave the dialog open for another try.
    dialog.enableControl(platform::kIdOk, true);
    if (answered) {
        handleReply(dialog);
        return;
    }
    // Abandoned (Cancel, or the program ends): the transfer's result is never looked at, and
    // the dialog stands as after a failure.
    transfer->abandoned = true;
    // The completion step did not run, so the record still holds what submit put there and the
    // best score is unchanged; OK starts a new Transfer.
    dialog.setControlText(platform::kIdOk, texts.lookup("[reg_again_btn]"));
    dialog.setControlText(kFailureReason, texts.lookup("[reg_fail_cancelled]"));
}

// Away from the dialog: the identifier, the machine's measurements, then the request (what
// registerScore does, with the transfer timed on its own); an abandoned one stops between
// the steps.
void RegistrationDialog::send(Transfer& transfer) {
    ScoreRegistration& record = transfer.record;
    // Goes first because computerIdText below reads the identifier this call loads. It is written
    // to the online state in force, not to the transfer's own record.
    loadComputerId();
    if (transfer.abandoned) return;
    FormMeasurements measured;
    if (platform::SystemInfo* system = platform::services().system) {
        AbandonableSystem watched(*system, transfer.abandoned);
        measured.machineSpeed = machineSpeed(watched);
    }
    if (transfer.abandoned) return;
    measured.systemDescription = systemDescription();
    platform::SystemInfo* system = platform::services().system;
    // Without a system service the checksum is asked for an empty path.
    measured.programFile = fileChecksum(system ? system->ownFilePath() : std::string());
    measured.computerIdText = computerIdText();
    if (transfer.abandoned) return;
    // The copied record may still say true from an earlier try, and handleReply would then take a
    // failed send for an answered one.
    record.replyReceived = false;
    // The clock starts after the measurements, which take seconds by themselves; counting them
    // would make a quick failure look like a timeout.
    const std::uint32_t start = platform::timeGetTime();
    HttpClient client;
    // If opening fails, `replyReceived` stays false and handleReply goes by the result code in the
    // record's status.
    if (client.open(record.status)) {
        sendRegistration(record, client, measured);
        client.close();
    }
    // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x100 gives 0x200, or 512 ms.
    transfer.ms = platform::timeGetTime() - start;
}

void RegistrationDialog::handleReply(platform::Dialog& dialog) {
    const text::TextTable& texts = context_.texts;
    ScoreRegistration& record = context_.record;
    record.score = 0;

    const OnlineSettings& settings = onlineSettings();
    if (record.version > 1) {
        openInBrowser(versionPageUrl(settings, record.version));
        dialog.end(0);
    }
    const std::int32_t code = record.status.resultCode;
    // Tested before the missing reply: a send without its library has no reply either, and would
    // otherwise be reported as a connection failure instead of leading to the download page.
    if (code == TransferStatus::kLibraryMissing) {
        dialog.setControlText(platform::kIdOk, texts.lookup("[reg_again_btn]"));
        openInBrowser(libraryDownloadUrl(settings));
    } else if (!record.replyReceived) {
        // Nothing reached the server (refused, timed out, no HTTP answer): offer a retry
        // instead of leaving "Sending..." on the button, and say why.
        dialog.setControlText(platform::kIdOk, texts.lookup("[reg_again_btn]"));
        // The result code is tested further down only once a reply is known to have arrived; here
        // it serves just to choose the reason.
        dialog.setControlText(kFailureReason, failureReason(texts, record.status.resultCode,
                                                            transferMs_, settings.httpTimeout));
    } else if (code == 2) {
        // The dialog stays open, so after signing up in the browser the player can correct the
        // fields and send again.
        dialog.setControlText(platform::kIdOk, texts.lookup("[reg_again_btn]"));
        dialog.setControlText(kFailureReason, texts.lookup("[reg_fail_member]"));
        openInBrowser(redirectUrl(settings, "new_user"));
    } else if (code == 3) {
        dialog.setControlText(platform::kIdOk, texts.lookup("[reg_again_btn]"));
        dialog.setControlText(kFailureReason, texts.lookup("[reg_fail_password]"));
        openInBrowser(forgottenPasswordUrl(settings, record.userName));
    } else if (code == 0 || code == 1) {
        // The accepted score is cleared from the display and the best-score counter before the
        // message box opens, whichever button closes it. The display is optional and may be null.
        if (context_.scoreDisplay) context_.scoreDisplay->set(0);
        context_.bestScore.set(0);
        const std::string body =
            std::string(texts.lookup("[regok_body]")) + "\r\n\r\n" + proofResult(texts, record);
        platform::MessageAnswer answer = dialog.messageBox(body, texts.lookup("[regok_head]"),
                                                           platform::MessageButtons::OkCancel);
        // The name is stored whether the box is answered with OK or Cancel, but only after an
        // accepted registration. OK additionally opens the player's page.
        context_.store.writeString(text::kLastLoginValue, record.userName);
        if (answer == platform::MessageAnswer::Ok)
            openUserPage(ScoreRegistration::kGameId, record.userName, record.password);
        dialog.end(0);
    }
    // Any other code: the dialog stays as it is and OK can be pressed again.
}

}  // namespace zavelle::online
