#pragma once
// Dialog 380: send the game to a friend through the maker's web server.
#include <functional>
#include <string>

#include "platform/DialogSystem.h"

namespace zavelle::text {
class TextTable;
}  // namespace zavelle::text

namespace zavelle::online {

class SendGameDialog : public platform::DialogController {
  public:
    static constexpr int kInstructions = 1019;
    static constexpr int kSenderGroup = 1015;
    static constexpr int kSender = 1014;
    static constexpr int kRecipientGroup = 1016;
    static constexpr int kRecipient = 1017;
    static constexpr std::size_t kAddressLimit = 99;

    // `sender` is proposed in the sender's field (the last login).
    SendGameDialog(const text::TextTable& texts, std::string sender, std::function<void()> repaint)
        : texts_(texts), sender_(std::move(sender)), repaint_(std::move(repaint)) {}

    void onOpen(platform::Dialog& dialog) override;
    void onCommand(platform::Dialog& dialog, int controlId) override;
    void onMove(platform::Dialog& dialog) override;

  private:
    const text::TextTable& texts_;
    std::string sender_;
    std::function<void()> repaint_;
};

}  // namespace zavelle::online
