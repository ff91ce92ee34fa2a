// Dialogs and message boxes as HTML dialogs. A dialog opened by the shell returns at once
// and finishes when the page reports its last button; a message box is awaited (the code
// that asked for it is suspended, the page goes on).
#include <emscripten.h>

#include <cstdio>

#include "platform/web/WebBackend.h"

namespace zavelle::platform::web {

EM_JS(void, zw_js_dialog_open, (int id, int width, int height, int closeBox), {
    Module.host.dialogOpen(id, width, height, closeBox);
});
// Texts cross as raw bytes with a length, not decoded here. slice copies them out of the module's
// memory, so the page's copy stays good after the C++ string is gone.
EM_JS(void, zw_js_dialog_control,
      (int id, int kind, int x, int y, int w, int h, int style, const char* text, int length), {
          Module.host.dialogControl(id, kind, x, y, w, h, style, HEAPU8.slice(text, text + length));
      });
EM_JS(void, zw_js_dialog_shown, (), { Module.host.dialogShown(); });
EM_JS(void, zw_js_dialog_title, (const char* text, int length), {
    Module.host.dialogTitle(HEAPU8.slice(text, text + length));
});
EM_JS(void, zw_js_dialog_set_text, (int id, const char* text, int length), {
    Module.host.dialogSetText(id, HEAPU8.slice(text, text + length));
});
// Writes the control's text as Windows-1252 into `out`; the length, or the capacity needed
// when it is too small. `unsendable` is set when a character has no Windows-1252 byte.
EM_JS(int, zw_js_dialog_get_text, (int id, char* out, int capacity, int* unsendable), {
    var r = Module.host.dialogGetText(id);
    HEAP32[unsendable >> 2] = r.unsendable ? 1 : 0;
    if (r.bytes.length > capacity) return r.bytes.length;
    HEAPU8.set(r.bytes, out);
    return r.bytes.length;
});
EM_JS(void, zw_js_dialog_limit, (int id, int chars), { Module.host.dialogLimit(id, chars); });
EM_JS(void, zw_js_dialog_focus, (int id), { Module.host.dialogFocus(id); });
EM_JS(void, zw_js_dialog_enable, (int id, int on), { Module.host.dialogEnable(id, on); });
EM_JS(void, zw_js_dialog_close, (), { Module.host.dialogClose(); });
// The four labels are decoded here as UTF-8 up to their NUL, unlike the dialog texts, which go
// over as bytes with a length.
EM_JS(void, zw_js_message_labels,
      (const char* ok, const char* cancel, const char* yes, const char* no), {
          Module.host.messageLabels(UTF8ToString(ok), UTF8ToString(cancel), UTF8ToString(yes),
                                    UTF8ToString(no));
      });
// The answer: 0 OK, 1 Cancel, 2 Yes, 3 No.
EM_ASYNC_JS(int, zw_js_message_box,
            (const char* text, int textLength, const char* caption, int captionLength, int buttons), {
                return await Module.host.messageBox(HEAPU8.slice(text, text + textLength),
                                                    HEAPU8.slice(caption, caption + captionLength),
                                                    buttons);
            });

namespace {

// Shared by the message box inside a dialog and the one without. The calling C++ stays suspended
// in zw_js_message_box until the page's promise settles, so other calls from the page can run in
// between; state tested before this call must be tested again after it.
MessageAnswer askPage(const std::string& text, const std::string& caption,
                      MessageButtons buttons) {
    const int answer = zw_js_message_box(text.data(), static_cast<int>(text.size()),
                                         caption.data(), static_cast<int>(caption.size()),
                                         static_cast<int>(buttons));
    switch (answer) {
        case 1:
            return MessageAnswer::Cancel;
        case 2:
            return MessageAnswer::Yes;
        case 3:
            return MessageAnswer::No;
        // Only 0 and numbers outside 0 to 3 get past the switch. 0 is Ok whatever the buttons
        // were.
        default:
            break;
    }
    // Escape on a Yes/No box is No, as the close box is.
    return buttons == MessageButtons::YesNo && answer != 0 ? MessageAnswer::No
                                                           : MessageAnswer::Ok;
}

// What a controller sees of the dialog on the page. Control texts are not kept here: each read or
// write goes to the page. Only the end of the dialog is local state, which PageDialogs::command
// picks up after the controller returns.
class PageDialog : public Dialog {
  public:
    explicit PageDialog(int id) : id_(id) {}
    int id() const override { return id_; }
    void setTitle(const std::string& text) override {
        zw_js_dialog_title(text.data(), static_cast<int>(text.size()));
    }
    std::string controlText(int controlId) const override {
        bool unsendable = false;
        return read(controlId, unsendable);
    }
    // Does the same full read as controlText and keeps only the flag.
    bool controlHasUnsendableText(int controlId) const override {
        bool unsendable = false;
        read(controlId, unsendable);
        return unsendable;
    }
    void setControlText(int controlId, const std::string& text) override {
        zw_js_dialog_set_text(controlId, text.data(), static_cast<int>(text.size()));
    }
    void limitText(int controlId, int chars) override { zw_js_dialog_limit(controlId, chars); }
    void focusControl(int controlId) override { zw_js_dialog_focus(controlId); }
    // Only notes the result. The dialog stays on the page, and the controller's code runs on,
    // until command() sees ended(); a second call before that replaces the first result.
    void end(int result) override {
        ended_ = true;
        result_ = result;
    }
    MessageAnswer messageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons) override {
        return askPage(text, caption, buttons);
    }
    // No dialog id goes with the labels, so the page gets them as one set for its message boxes.
    // c_str() is needed because the page's side looks for the NUL.
    void setMessageLabels(const MessageLabels& labels) override {
        zw_js_message_labels(labels.ok.c_str(), labels.cancel.c_str(), labels.yes.c_str(),
                             labels.no.c_str());
    }
    void enableControl(int controlId, bool on) override { zw_js_dialog_enable(controlId, on); }
    // The work runs here in turn (a transfer in it is awaited without holding the page).

    bool ended() const { return ended_; }
    int result() const { return result_; }

  private:
    // Tries 256 bytes first. When the text is longer, nothing is copied and the length needed
    // comes back: a text of 300 bytes returns 300, the string grows to 300 and the second call
    // fills it. No NUL is counted, so exactly 256 bytes fit the first time.
    static std::string read(int controlId, bool& unsendable) {
        std::string out(256, '\0');
        // An int, not the caller's bool, because the page's side writes a whole 32-bit word
        // through this pointer.
        int flag = 0;
        int n = zw_js_dialog_get_text(controlId, out.data(), static_cast<int>(out.size()), &flag);
        if (n > static_cast<int>(out.size())) {
            out.resize(static_cast<std::size_t>(n));
            n = zw_js_dialog_get_text(controlId, out.data(), n, &flag);
        }
        // Cuts off the unused zero bytes of the first buffer; a negative length becomes an empty
        // text.
        out.resize(static_cast<std::size_t>(n < 0 ? 0 : n));
        unsendable = flag != 0;
        return out;
    }

    int id_;
    bool ended_ = false;
    int result_ = 0;
};

}  // namespace

// State of the one open dialog. The template and controller are borrowed, and openModal returns
// while the dialog is still up, so the controller must live until the dialog has finished.
struct PageDialogs::Open {
    const DialogTemplate* dialogTemplate;
    DialogController* controller;
    DialogFinished finished;
    PageDialog dialog;
};

// Both are defined here, after Open, because destroying the unique_ptr needs the complete type and
// the header only declares it.
PageDialogs::PageDialogs() = default;
PageDialogs::~PageDialogs() = default;

// Nothing may wait for a dialog on the page: the program opens them with openModal.
int PageDialogs::runModal(const DialogTemplate& dialogTemplate, DialogController&, WindowHandle) {
    std::fprintf(stderr, "zavelle-web: dialog %d asked to run modally; answered Cancel\n",
                 dialogTemplate.id);
    return kIdCancel;
}

void PageDialogs::openModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                            WindowHandle, DialogFinished finished) {
    // The refused dialog still gets its callback, run before openModal returns, so a caller must
    // be ready for it that early.
    if (open_) {  // one at a time, as modal dialogs are
        if (finished) finished(kIdCancel);
        return;
    }
    // Set before the controller is called: onOpen gets the dialog stored in here, and command()
    // does nothing while open_ is null.
    open_ = std::make_unique<Open>(
        Open{&dialogTemplate, &controller, std::move(finished), PageDialog(dialogTemplate.id)});
    zw_js_dialog_open(dialogTemplate.id, dialogTemplate.width, dialogTemplate.height,
                      dialogTemplate.systemMenu ? 1 : 0);
    for (const ControlTemplate& c : dialogTemplate.controls) {
        // A control without text has a null pointer, which std::string must not be built from.
        const std::string text = c.text ? c.text : "";
        zw_js_dialog_control(c.id, static_cast<int>(c.kind), c.x, c.y, c.width, c.height,
                             static_cast<int>(c.style), text.data(),
                             static_cast<int>(text.size()));
    }
    // The controls are already on the page, so the controller can fill them in; the page is told
    // that the dialog is ready only afterwards.
    controller.onOpen(open_->dialog);
    zw_js_dialog_shown();
    command(-1);  // ended while opening
}

// Runs the controller for a button and closes the dialog if it called end(). A negative id skips
// the controller and makes only the second check, as openModal needs after onOpen.
void PageDialogs::command(int controlId) {
    if (!open_) return;
    if (controlId >= 0) open_->controller->onCommand(open_->dialog, controlId);
    // open_ is tested again because the controller may have been suspended in a message box, and
    // another command from the page may have closed the dialog meanwhile.
    if (!open_ || !open_->dialog.ended()) return;
    // Moved out before the callback runs, so that open() is already false and the callback can
    // open the next dialog. The local pointer keeps the result and the callback alive until it
    // returns.
    std::unique_ptr<Open> done = std::move(open_);
    zw_js_dialog_close();
    if (done->finished) done->finished(done->dialog.result());
}

MessageAnswer PageDialogs::messageBox(WindowHandle, const std::string& text,
                                      const std::string& caption, MessageButtons buttons) {
    return askPage(text, caption, buttons);
}

}  // namespace zavelle::platform::web
