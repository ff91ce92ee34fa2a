#pragma once
// The dialog system the game sees: it passes every dialog and message box on to the
// backend's and tells the shell when the last one open has closed, with the clock time the
// first one opened. While one is open the game stands still, as when minimized.
#include <cstdint>
#include <functional>

#include "platform/DialogSystem.h"

namespace zavelle::shell {

class PausingDialogs : public platform::DialogSystem {
  public:
    using Closed = std::function<void(std::uint32_t openedAt)>;
    explicit PausingDialogs(Closed closed) : closed_(std::move(closed)) {}

    void wrap(platform::DialogSystem* inner) { inner_ = inner; }
    platform::DialogSystem* inner() const { return inner_; }

    int runModal(const platform::DialogTemplate& dialogTemplate,
                 platform::DialogController& controller, platform::WindowHandle owner) override;
    void openModal(const platform::DialogTemplate& dialogTemplate,
                   platform::DialogController& controller, platform::WindowHandle owner,
                   platform::DialogFinished finished) override;
    platform::MessageAnswer messageBox(platform::WindowHandle owner, const std::string& text,
                                       const std::string& caption,
                                       platform::MessageButtons buttons) override;

  private:
    void opened();
    void closed();

    Closed closed_;
    platform::DialogSystem* inner_ = nullptr;
    int open_ = 0;
    std::uint32_t openedAt_ = 0;
};

}  // namespace zavelle::shell
