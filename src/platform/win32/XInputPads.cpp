/*
 * Turns the polled state of up to four XInput pads into button, axis, connect and disconnect calls
 * on the shared PadKeys mapping. The constructor finds XInputGetState, and poll() compares each
 * pad with what the previous pass stored, passing on button changes. startPolling() repeats this
 * on a thread until stopPolling() joins it. Without the function, polling does nothing.
 */
#include "platform/win32/XInputPads.h"

#include <chrono>

namespace zavelle::platform::win32 {

namespace {

using gamepad::PadAxis;
using gamepad::PadButton;

// Buttons not listed here are ignored.
constexpr std::pair<WORD, PadButton> kButtons[] = {
    {XINPUT_GAMEPAD_A, PadButton::A},
    {XINPUT_GAMEPAD_BACK, PadButton::Back},
    {XINPUT_GAMEPAD_START, PadButton::Start},
    {XINPUT_GAMEPAD_DPAD_UP, PadButton::DpadUp},
    {XINPUT_GAMEPAD_DPAD_DOWN, PadButton::DpadDown},
    {XINPUT_GAMEPAD_DPAD_LEFT, PadButton::DpadLeft},
    {XINPUT_GAMEPAD_DPAD_RIGHT, PadButton::DpadRight},
};

// XInput counts users from 0, names from 1: user 0 is "XInput pad 1".
std::string padName(DWORD user) { return "XInput pad " + std::to_string(user + 1); }

}  // namespace

int XInputPads::newestLibrary(const std::function<bool(const char* name)>& load) {
    // Stops at the first success, so no older library is loaded as well. With only xinput1_3.dll
    // and xinput9_1_0.dll present the result is 1.
    for (int i = 0; i < static_cast<int>(std::size(kXInputLibraries)); ++i)
        if (load(kXInputLibraries[i])) return i;
    return -1;
}

XInputPads::XInputPads(gamepad::PadKeys& pads, XInputGetStateFunction getState)
    : pads_(pads), getState_(getState) {
    // With a function given, module_ stays null and nothing is unloaded later.
    if (getState_) return;
    const int found = newestLibrary([this](const char* name) {
        module_ = LoadLibraryA(name);
        return module_ != nullptr;
    });
    if (found < 0) return;
    library_ = kXInputLibraries[found];
    getState_ = reinterpret_cast<XInputGetStateFunction>(
        reinterpret_cast<void*>(GetProcAddress(module_, "XInputGetState")));
    if (!getState_) {
        FreeLibrary(module_);
        module_ = nullptr;
        library_.clear();
    }
}

XInputPads::~XInputPads() {
    // The thread calls into the library, so it must end before the library is unloaded.
    stopPolling();
    if (module_) FreeLibrary(module_);
}

void XInputPads::poll(bool absentToo) {
    if (!getState_) return;
    for (DWORD user = 0; user < 4; ++user) {
        if (!absentToo && !connected_[user]) continue;
        XINPUT_STATE state{};
        const bool connected = getState_(user, &state) == ERROR_SUCCESS;
        const int pad = static_cast<int>(user);
        if (!connected) {
            // Reported once, on the pass where the pad disappears.
            if (connected_[user]) pads_.removePad(pad);
            connected_[user] = false;
            continue;
        }
        if (!connected_[user]) {
            connected_[user] = true;
            // Starting from no buttons makes one already held at connection count as a press. A
            // new pad also skips the packet test, as the stored number may be from an earlier
            // connection.
            buttons_[user] = 0;
            pads_.addPad(pad, padName(user));
        } else if (state.dwPacketNumber == packet_[user]) {
            continue;  // nothing changed since the last read
        }
        packet_[user] = state.dwPacketNumber;
        const WORD buttons = state.Gamepad.wButtons;
        // XOR leaves the bits that differ: with A held before and A and Back held now, only Back
        // is reported, as down.
        for (const auto& [bit, button] : kButtons)
            if ((buttons ^ buttons_[user]) & bit) pads_.button(pad, button, (buttons & bit) != 0);
        buttons_[user] = buttons;
        pads_.axis(pad, PadAxis::LeftX, state.Gamepad.sThumbLX);
        // XInput's Y grows upward; the mapping's downward.
        pads_.axis(pad, PadAxis::LeftY, -1 - static_cast<int>(state.Gamepad.sThumbLY));
    }
}

void XInputPads::startPolling(unsigned intervalMs) {
    // A second start while the thread runs changes nothing.
    if (!getState_ || thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this, intervalMs] {
        // With no pad connected the thread only looks for one, once a second.
        const unsigned lookForNew = 1000 / (intervalMs ? intervalMs : 1);
        std::unique_lock lock(mutex_);
        bool anyPad = false;
        for (unsigned round = 0; !stop_; ++round) {
            // Reading the pads can be slow, so stopPolling() is not kept waiting for the mutex
            // meanwhile.
            lock.unlock();
            // At 4 ms lookForNew is 250, so absent users are asked on every 250th round while a
            // pad is connected, and on every round otherwise.
            poll(!anyPad || round % lookForNew == 0);
            anyPad = connected_[0] || connected_[1] || connected_[2] || connected_[3];
            lock.lock();
            // The predicate ends even the one-second wait as soon as a stop is asked for.
            wake_.wait_for(lock, std::chrono::milliseconds(anyPad ? intervalMs : 1000),
                           [this] { return stop_; });
        }
    });
}

void XInputPads::stopPolling() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Skipped if never started or already joined, so repeated calls do no harm.
    if (thread_.joinable()) thread_.join();
}

}  // namespace zavelle::platform::win32
