#pragma once
// What the shell asks of the online services: the start-up preparation of the registration
// record, dialogs 131 and 380, and the redirect links of menu and panel.
#include <cstdint>
#include <functional>

#include "platform/WindowSystem.h"

namespace zavelle::engine {
class CounterNode;
}  // namespace zavelle::engine
namespace zavelle::text {
class RegistryStore;
class TextTable;
}  // namespace zavelle::text

namespace zavelle::online {

// Start-up steps 4-5: the machine identity, the online settings from the program's key,
// the record cleared with `bestScore`'s storage moved into it, and "lastLogin" proposed.
void prepareOnlineServices(text::RegistryStore& store, engine::CounterNode& bestScore);

struct RegistrationRun {
    engine::CounterNode& bestScore;
    engine::CounterNode* scoreDisplay;
    const text::TextTable& texts;
    text::RegistryStore& store;
    std::uint32_t playTimeAtBest;
    std::int32_t totalPlayTime;
    std::function<void()> repaint;
    platform::WindowHandle owner;
};

// Dialog 131, modal, with the process-wide registration record. `finished` runs once it
// has closed (DialogSystem::openModal: at once on the desktop, later for a host-driven loop),
// or at once when there is no dialog to open.
void runRegistrationDialog(const RegistrationRun& run, std::function<void()> finished = {});
// Dialog 380, modal; the sender's field proposes the record's user name. `finished` as above.
void runSendGameDialog(const text::TextTable& texts, std::function<void()> repaint,
                       platform::WindowHandle owner, std::function<void()> finished = {});
// "/redirect.asp?gameid=27&button=<button>" on the redirect server, in the browser.
void openRedirectLink(const char* button);

}  // namespace zavelle::online
