/*
 * Forwards each dialog call to the wrapped system between opened() and closed(), which keep a
 * count of what is open. Nested dialogs thus make one pause: with a box opened from a dialog the
 * count goes 1, 2, 1, 0, and closed_ is called once, with the first opening time.
 */
#include "shell/PausingDialogs.h"

#include "platform/Services.h"

namespace zavelle::shell {

// Only the step from 0 to 1 reads the clock.
void PausingDialogs::opened() {
    if (open_++ == 0) openedAt_ = platform::timeGetTime();
}

void PausingDialogs::closed() {
    if (--open_ == 0 && closed_) closed_(openedAt_);
}

int PausingDialogs::runModal(const platform::DialogTemplate& dialogTemplate,
                             platform::DialogController& controller, platform::WindowHandle owner) {
    if (!inner_) return platform::kIdCancel;
    opened();
    const int result = inner_->runModal(dialogTemplate, controller, owner);
    closed();
    return result;
}

void PausingDialogs::openModal(const platform::DialogTemplate& dialogTemplate,
                               platform::DialogController& controller, platform::WindowHandle owner,
                               platform::DialogFinished finished) {
    // With nothing wrapped, the caller still gets its answer, Cancel, before this returns, and no
    // pause is counted.
    if (!inner_) {
        if (finished) finished(platform::kIdCancel);
        return;
    }
    opened();
    inner_->openModal(dialogTemplate, controller, owner,
                      [this, finished = std::move(finished)](int result) {
                          // Counted as closed before `finished` runs, so a dialog opened from
                          // there starts a new period with its own opening time.
                          closed();
                          if (finished) finished(result);
                      });
}

platform::MessageAnswer PausingDialogs::messageBox(platform::WindowHandle owner,
                                                   const std::string& text,
                                                   const std::string& caption,
                                                   platform::MessageButtons buttons) {
    if (!inner_) return platform::MessageAnswer::Cancel;
    opened();
    const platform::MessageAnswer answer = inner_->messageBox(owner, text, caption, buttons);
    closed();
    return answer;
}

}  // namespace zavelle::shell
