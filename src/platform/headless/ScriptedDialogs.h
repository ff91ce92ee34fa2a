#pragma once
// Modal dialogs and message boxes answered from a script (--dialogs), one answer a line,
// taken in order as dialogs and boxes open:
//   DIALOG_ID type CONTROL_ID TEXT   type TEXT (UTF-8, the rest of the line) into a control:
//                                    converted to Windows-1252 as the desktop converts it,
//                                    a character it cannot hold as '?' (the dialog is told)
//   DIALOG_ID press CONTROL_ID       press a button
//   DIALOG_ID wait MS                the player reads: MS ms of the clock pass with it open
//   box ok|cancel|yes|no             answer the next message box
// '#' starts a comment line. A dialog whose next answer is not its own gets ESC (Cancel);
// if it stays open even then, it is closed with Cancel's result so that the run goes on.
// A box without its answer gets the box's safe choice: OK, Cancel, or No.
// Every dialog and box is written to the event log.
// Answered later (setAnswerLater), openModal leaves the dialog open and returns, as a
// host-driven loop's dialog system does; answerOpenDialog() then answers it from the script
// and calls its continuation.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DialogSystem.h"

namespace zavelle::platform::headless {

struct DialogAnswer {
    enum class Kind { Type, Press, Box, Wait };
    Kind kind = Kind::Press;
    int dialogId = 0;
    int controlId = 0;
    std::string text;  // UTF-8, for Type
    MessageAnswer answer = MessageAnswer::Ok;
    int line = 0;
};

class ScriptedDialogs : public DialogSystem {
  public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    // Parses the whole text (appending to what is loaded); on a bad line returns false with
    // `error` naming the line, and nothing of that text is kept.
    bool parse(std::string_view text, std::string& error);
    bool load(const std::string& path, std::string& error);

    int runModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                 WindowHandle owner) override;
    void openModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                   WindowHandle owner, DialogFinished finished) override;
    MessageAnswer messageBox(WindowHandle owner, const std::string& text,
                             const std::string& caption, MessageButtons buttons) override;

    // Off (the default): openModal answers the dialog before it returns.
    void setAnswerLater(bool later) { answerLater_ = later; }
    // A dialog opened with openModal waits for its answers.
    bool dialogWaiting() const { return open_ != nullptr; }
    // Answers the waiting dialog as runModal would, closes it and calls its continuation;
    // false when none waits.
    bool answerOpenDialog();

    std::size_t remaining() const { return answers_.size() - next_; }
    // Dialog ids in the order they were opened.
    const std::vector<int>& opened() const { return opened_; }

  private:
    struct OpenDialog;
    std::unique_ptr<OpenDialog> open(const DialogTemplate& dialogTemplate,
                                     DialogController& controller, DialogFinished finished);
    int answer(OpenDialog& dialog);

    const DialogAnswer* peek() const {
        return next_ < answers_.size() ? &answers_[next_] : nullptr;
    }
    std::vector<DialogAnswer> answers_;
    std::size_t next_ = 0;
    std::vector<int> opened_;
    bool answerLater_ = false;
    std::unique_ptr<OpenDialog> open_;  // the dialog being answered, or waiting
};

}  // namespace zavelle::platform::headless
