#pragma once
// Modal dialogs on GTK 3, built from the templates, and message boxes. Dialog units become
// pixels by the dialog font's metrics, scaled up together (never apart) until every text
// fits its control, so a dialog keeps its template's proportions and nothing is cut. The
// main window keeps painting its last picture while a dialog's loop runs; dialogs stand
// above it, also in full screen, and end at once when the program is asked to end.
#include "platform/DialogSystem.h"

namespace zavelle::platform::gtk {

class GtkWindowSystem;

class GtkDialogs : public DialogSystem {
  public:
    // The program's main window: the parent of boxes without an owner, and the one whose
    // full screen the dialogs keep.
    void setMainWindow(GtkWindowSystem* windows) { main_ = windows; }

    int runModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                 WindowHandle owner) override;
    MessageAnswer messageBox(WindowHandle owner, const std::string& text,
                             const std::string& caption, MessageButtons buttons) override;

  private:
    GtkWindowSystem* main_ = nullptr;
};

}  // namespace zavelle::platform::gtk
