#pragma once
// Dialog 131, the score registration: collects the login, sends the form and reacts to
// the score server's result code. The machine is measured and the form sent away from the
// dialog's thread; the dialog stays open and painted meanwhile, and the reply is handled on
// its thread. When nothing usable came back, a line names the cause.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
    static constexpr int kFailureReason = 1011;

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

    // The line naming why a request got no usable answer: the server answered with an
    // error page (`errorNumber` an HTTP status) or with no result code, nothing came within
    // the time allowed (`elapsedMs` reached `timeoutSeconds`), or it could not be reached.
    static std::string failureReason(const text::TextTable& texts, std::int32_t errorNumber,
                                     std::uint32_t elapsedMs, long timeoutSeconds);

    // What the score server made of the record of an accepted registration's game, in the
    // table's language: verified and listed, refused (and why), no answer, or a server that
    // takes no proof.
    static std::string proofResult(const text::TextTable& texts, const ScoreRegistration& record);

  private:
    struct Transfer;
    void submit(platform::Dialog& dialog);
    static void send(Transfer& transfer);
    void handleReply(platform::Dialog& dialog);

    Context context_;
    bool sending_ = false;
    std::uint32_t transferMs_ = 0;  // how long the last request's transfer took
};

}  // namespace zavelle::online
