#pragma once
// The two small modal dialogs the shell opens after a frame: the register-score question
// (dialog 135) and the information dialog (dialog 129). Both take their texts from the
// table in force and repaint the picture behind them when they move.
#include "platform/DialogSystem.h"

namespace zavelle::text {
class TextTable;
}  // namespace zavelle::text
namespace zavelle::ui {
class MainWindow;
}  // namespace zavelle::ui

namespace zavelle::shell {

struct ShellState;

// What the two share: the shell state they read and write, the texts, and the window that
// owns them and whose picture they repaint (it may be null).
class MessageDialog : public platform::DialogController {
  public:
    MessageDialog(ShellState& shell, const text::TextTable& texts, ui::MainWindow* window)
        : shell_(shell), texts_(texts), window_(window) {}
    void onMove(platform::Dialog& dialog) override;

  protected:
    ShellState& shell_;
    const text::TextTable& texts_;
    ui::MainWindow* window_;
};

// Dialog 135: "[yes]" asks for the registration (while a new best is pending), "[no]"
// declines, and so do ESC and the close box.
class RegisterQueryDialog : public MessageDialog {
  public:
    using MessageDialog::MessageDialog;
    void onOpen(platform::Dialog& dialog) override;
    void onCommand(platform::Dialog& dialog, int controlId) override;
};

// Dialog 129: the information heading as title and the body text; OK, ESC and the close box
// close it, and closing clears the two texts.
class InfoDialog : public MessageDialog {
  public:
    using MessageDialog::MessageDialog;
    void onOpen(platform::Dialog& dialog) override;
    void onCommand(platform::Dialog& dialog, int controlId) override;
};

// Open the dialog through DialogSystem::openModal, owned by `window` (which may be null):
// `finished` gets the button once the dialog has closed (before this returns on the
// desktop, later for a host-driven loop).
void openRegisterQueryDialog(platform::DialogSystem& dialogs, ui::MainWindow* window,
                             const text::TextTable& texts, ShellState& shell,
                             platform::DialogFinished finished);
void openInfoDialog(platform::DialogSystem& dialogs, ui::MainWindow* window,
                    const text::TextTable& texts, ShellState& shell,
                    platform::DialogFinished finished);

}  // namespace zavelle::shell
