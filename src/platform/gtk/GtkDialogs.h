#pragma once
// Modal dialogs on GTK 3, built from the templates (dialog units turned into pixels by the
// dialog font's metrics), and message boxes. The main window keeps painting its last
// picture while a dialog's loop runs.
#include "platform/DialogSystem.h"

namespace zavelle::platform::gtk {

class GtkDialogs : public DialogSystem {
  public:
    int runModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                 WindowHandle owner) override;
    MessageAnswer messageBox(WindowHandle owner, const std::string& text,
                             const std::string& caption, MessageButtons buttons) override;
};

}  // namespace zavelle::platform::gtk
