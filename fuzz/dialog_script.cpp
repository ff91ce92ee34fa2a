// Fuzz target: bytes as the simulator's dialog script -> the parser, and a parsed script
// answering the program's dialogs (129, 131, 135, 380) and message boxes: every dialog
// ends, typed text stays within its edit's limit, and what Windows-1252 cannot hold is
// reported as such.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/DialogSystem.h"
#include "platform/eventlog/EventLog.h"
#include "platform/headless/ScriptedDialogs.h"
#include "ui/Templates.h"

using namespace zavelle::platform;
using namespace zavelle::platform::headless;
using namespace zavelle::platform::eventlog;
using namespace zavelle::ui;

namespace {

// Limits every edit to 8 characters and reads all controls at each button press.
class Reader : public DialogController {
  public:
    explicit Reader(const DialogTemplate& t) : t_(t) {}
    void onOpen(Dialog& dialog) override {
        for (const ControlTemplate& c : t_.controls)
            if (c.kind == ControlKind::Edit) dialog.limitText(c.id, 8);
    }
    void onCommand(Dialog& dialog, int id) override {
        for (const ControlTemplate& c : t_.controls) {
            const std::string text = dialog.controlText(c.id);
            if (c.kind == ControlKind::Edit && text.size() > 8) __builtin_trap();
            if (dialog.controlHasUnsendableText(c.id) && text.find('?') == std::string::npos)
                __builtin_trap();
        }
        if (id == kIdCancel || ++presses_ > 64) dialog.end(id);
        if (id == kIdOk) dialog.messageBox("text", "caption", MessageButtons::YesNo);
    }

  private:
    const DialogTemplate& t_;
    int presses_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScriptedDialogs dialogs;
    std::string error;
    if (!dialogs.parse(text, error)) {
        if (error.rfind("dialog script line ", 0) != 0 || dialogs.remaining() != 0)
            __builtin_trap();
        return 0;
    }
    for (int round = 0; round < 4 && dialogs.remaining() > 0; ++round) {
        for (int id : {kInfoDialogId, kRegistrationDialogId, kRegisterQueryDialogId,
                       kSendGameDialogId}) {
            Reader reader(*dialogTemplate(id));
            dialogs.runModal(*dialogTemplate(id), reader, nullptr);
        }
        dialogs.messageBox(nullptr, "t", "c", MessageButtons::OkCancel);
    }
    eventLog().clearLines();
    return 0;
}
