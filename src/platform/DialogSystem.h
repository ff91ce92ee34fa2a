#pragma once
// Seam: modal dialogs built from a template and driven by a controller, and message boxes.
// While a dialog runs, the game stands still; the controller repaints what lies behind.
// Texts are Windows-1252 byte strings.
#include <functional>
#include <string>

#include "platform/DialogTemplate.h"
#include "platform/WindowSystem.h"

namespace zavelle::platform {

enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// The labels of a message box's buttons, in the language in force.
struct MessageLabels {
    std::string ok = "OK";
    std::string cancel = "Cancel";
    std::string yes = "Yes";
    std::string no = "No";
};

// One open modal dialog, as its controller sees it.
class Dialog {
  public:
    virtual ~Dialog() = default;
    virtual int id() const = 0;
    virtual void setTitle(const std::string& text) = 0;
    virtual std::string controlText(int controlId) const = 0;
    // Whether the text typed into the control holds characters that Windows-1252 cannot
    // hold (controlText gives each of them as '?'). Text the program set never does.
    virtual bool controlHasUnsendableText(int controlId) const {
        (void)controlId;
        return false;
    }
    virtual void setControlText(int controlId, const std::string& text) = 0;
    // Edits: at most `chars` characters can be typed.
    virtual void limitText(int controlId, int chars) = 0;
    virtual void focusControl(int controlId) = 0;
    // Close the dialog once the current callback returns; runModal gives `result`.
    virtual void end(int result) = 0;
    // A message box owned by this dialog.
    virtual MessageAnswer messageBox(const std::string& text, const std::string& caption,
                                     MessageButtons buttons) = 0;
    // The labels of the message boxes this dialog opens from now on.
    virtual void setMessageLabels(const MessageLabels&) {}
    // A push button that cannot be pressed (greyed) or can again.
    virtual void enableControl(int, bool) {}
    // Runs `work` off the dialog's thread while the dialog stays open, modal and painted (a
    // busy pointer shows), then `done` on the dialog's thread; returns after `done`. `work`
    // must not touch the dialog or the toolkit. The controller's commands still come
    // meanwhile. The work is abandoned when the controller calls abandonBackground() during
    // it, when the dialog ends, or when the program is asked to end: this returns at once
    // without `done`, and `work` runs out on its own thread, so it must own (hold copies or
    // shared pointers of) all it touches. Here both simply run in turn.
    virtual void runInBackground(const std::function<void()>& work,
                                 const std::function<void()>& done) {
        work();
        done();
    }
    // Called from a command during runInBackground: stop waiting for the work.
    virtual void abandonBackground() {}
};

class DialogController {
  public:
    virtual ~DialogController() = default;
    virtual void onOpen(Dialog& dialog) = 0;
    // A push button (its id), or kIdCancel for ESC and the close box, kIdOk for ENTER.
    virtual void onCommand(Dialog& dialog, int controlId) = 0;
    // The dialog moved or was uncovered: repaint the picture behind it.
    virtual void onMove(Dialog&) {}
};

// What a dialog opened with openModal does once its controller ended it: gets the result.
using DialogFinished = std::function<void(int result)>;

class DialogSystem {
  public:
    virtual ~DialogSystem() = default;
    // Runs the dialog until its controller ends it; returns the result given to end().
    virtual int runModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                         WindowHandle owner) = 0;
    // Opens the dialog and calls `finished` with the result once the controller ended it.
    // A system with a modal loop of its own runs it to the end here (runModal), so
    // `finished` has run when this returns; one whose host must not block returns at once
    // and calls `finished` later, from its own event handling. Template and controller must
    // live until then (`finished` may own the controller: it is released after the call).
    virtual void openModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                           WindowHandle owner, DialogFinished finished) {
        const int result = runModal(dialogTemplate, controller, owner);
        if (finished) finished(result);
    }
    // `owner` may be null (no owner).
    virtual MessageAnswer messageBox(WindowHandle owner, const std::string& text,
                                     const std::string& caption, MessageButtons buttons) = 0;
};

}  // namespace zavelle::platform
