#pragma once
// Modal dialogs on Win32: an in-memory template built from the shared one, run with
// DialogBoxIndirectParam, owned by the main window; the controller sees opening, button
// commands (ESC and the close box as Cancel) and moves. Message boxes with MessageBoxW.
// While the event log is open every dialog (its title and control texts once the controller
// has filled them), its closing and every message box are written to it, as the simulator
// writes them.
//
// Work a dialog hands to the background (runInBackground) runs on a thread of its own while
// the dialog's thread keeps pumping its messages (the dialog and the main window paint and
// answer; the controller still gets its commands) with the wait pointer over both; Cancel,
// the dialog's end or the program's quit leave it to run out on its own.
//
// A key already down when a dialog or box opens (SPACE held for the game) does nothing in it
// until released: its repeats press no button and type nothing. ESC and ENTER work in a
// read-only text as in the rest of the dialog, and its scroll bar shows only when the text
// does not fit.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "platform/DialogSystem.h"
#include "platform/DialogTemplate.h"
#include "platform/MenuTemplate.h"

namespace zavelle::platform::win32 {

class Win32Dialogs : public DialogSystem {
  public:
    explicit Win32Dialogs(HINSTANCE instance) : instance_(instance) {}

    void setLogging(bool on) { logging_ = on; }

    int runModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                 WindowHandle owner) override;
    MessageAnswer messageBox(WindowHandle owner, const std::string& text,
                             const std::string& caption, MessageButtons buttons) override;

    // The labels of a message box's buttons; empty ones keep the system's own.
    struct Labels {
        std::string ok, cancel, yes, no;
    };

    // A message box owned by `owner` (may be null), its buttons labelled with `labels`.
    MessageAnswer messageBoxFor(HWND owner, const std::string& text, const std::string& caption,
                                MessageButtons buttons, const Labels* labels = nullptr);

    // True while the background work of one of these dialogs runs (the main window shows
    // the wait pointer).
    bool busy() const { return busyCount_.load() > 0; }

  private:
    HINSTANCE instance_;
    bool logging_ = false;
    std::atomic<int> busyCount_{0};

    friend class Win32Dialog;
};

// One open dialog as its controller sees it.
class Win32Dialog : public Dialog {
  public:
    Win32Dialog(const DialogTemplate& t, DialogController& controller, Win32Dialogs& system)
        : t_(t), controller_(controller), system_(system) {}

    int id() const override { return t_.id; }
    void setTitle(const std::string& text) override;
    std::string controlText(int controlId) const override;
    void setControlText(int controlId, const std::string& text) override;
    void limitText(int controlId, int chars) override;
    void focusControl(int controlId) override;
    void end(int result) override;
    MessageAnswer messageBox(const std::string& text, const std::string& caption,
                             MessageButtons buttons) override;

    void setMessageLabels(const MessageLabels& labels) override;
    void enableControl(int controlId, bool enabled) override;
    void runInBackground(const std::function<void()>& work,
                         const std::function<void()>& done) override;
    void abandonBackground() override {
        if (working_) abandoned_ = true;
    }

    // The labels of the message boxes this dialog opens from now on.
    void setBoxLabels(const Win32Dialogs::Labels& labels) {
        labels_ = labels;
        haveLabels_ = true;
    }

    HWND hwnd() const { return hwnd_; }
    int focusAsked() const { return focus_; }
    bool ended() const { return ended_; }
    bool working() const { return working_; }
    int result() const { return result_; }

    static INT_PTR CALLBACK dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    void centreOverOwner();

    const DialogTemplate& t_;
    DialogController& controller_;
    Win32Dialogs& system_;
    HWND hwnd_ = nullptr;
    int focus_ = 0;
    bool opening_ = false;
    bool ended_ = false;
    int result_ = 0;
    bool logging_ = false;
    bool shown_ = false;
    bool working_ = false;    // background work running
    bool abandoned_ = false;  // and no longer waited for
    Win32Dialogs::Labels labels_;
    bool haveLabels_ = false;

    friend class Win32Dialogs;
};

}  // namespace zavelle::platform::win32
