#pragma once
// Dialog 131, the score registration: collects the login, sends the form and reacts to
// the score server's result code.
#include <cstdint>
#include <functional>

#include "platform/DialogSystem.h"

namespace zavelle::engine {
class CounterNode;
}  // namespace zavelle::engine
namespace zavelle::text {
class RegistryStore;
class TextTable;
}  // namespace zavelle::text

namespace zavelle::online {

struct ScoreRegistration;

class RegistrationDialog : public platform::DialogController {
  public:
    static constexpr int kExplanation = 1010;
    static constexpr int kUserGroup = 1006;
    static constexpr int kUserName = 1003;
    static constexpr int kPasswordGroup = 1008;
    static constexpr int kPassword = 1004;
    static constexpr int kNewUser = 1002;

    struct Context {
        ScoreRegistration& record;
        engine::CounterNode& bestScore;
        engine::CounterNode* scoreDisplay;  // the play screen's money; may be null
        const text::TextTable& texts;
        text::RegistryStore& store;     // "lastLogin" after a success
        std::uint32_t playTimeAtBest;   // ms
        std::int32_t totalPlayTime;     // stored plus this run's, ms
        std::function<void()> repaint;  // the game picture behind the dialog
    };

    explicit RegistrationDialog(Context context) : context_(std::move(context)) {}

    void onOpen(platform::Dialog& dialog) override;
    void onCommand(platform::Dialog& dialog, int controlId) override;
    void onMove(platform::Dialog& dialog) override;

  private:
    void submit(platform::Dialog& dialog);

    Context context_;
};

}  // namespace zavelle::online
