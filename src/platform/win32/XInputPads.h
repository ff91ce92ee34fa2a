#pragma once
// The Windows desktop's gamepads: XInput, loaded at run time (the newest of the DLL versions
// present; none means no pad, silently). XInput is a state to poll, so a thread of its own
// reads the four pads every few milliseconds and hands the changes to the shared mapping: a
// press shorter than a pass is not lost. XInputGetState can be given, for the tests.
#include <windows.h>
#include <xinput.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/gamepad/PadKeys.h"

namespace zavelle::platform::win32 {

using XInputGetStateFunction = DWORD(WINAPI*)(DWORD userIndex, XINPUT_STATE* state);

// XInput's DLL names, newest first.
inline constexpr const char* kXInputLibraries[] = {"xinput1_4.dll", "xinput1_3.dll",
                                                    "xinput9_1_0.dll"};

class XInputPads {
  public:
    // `getState` null: the system's, from the newest XInput DLL present (or no pads).
    explicit XInputPads(gamepad::PadKeys& pads, XInputGetStateFunction getState = nullptr);
    ~XInputPads();
    XInputPads(const XInputPads&) = delete;
    XInputPads& operator=(const XInputPads&) = delete;

    bool available() const { return getState_ != nullptr; }
    const std::string& libraryName() const { return library_; }  // "" when given or none

    // Reads the pads once and hands what changed to the mapping; `absentToo` false skips the
    // users with no pad (asking for an absent pad is slow on some systems; the polling thread
    // looks for new pads once a second).
    void poll(bool absentToo = true);
    // Polls on a thread of its own every `intervalMs` until the destructor or stopPolling.
    void startPolling(unsigned intervalMs);
    void stopPolling();

    // The first of `names` that `load` can open, by index; -1 for none.
    static int newestLibrary(const std::function<bool(const char* name)>& load);

  private:
    gamepad::PadKeys& pads_;
    XInputGetStateFunction getState_ = nullptr;
    HMODULE module_ = nullptr;
    std::string library_;
    std::array<bool, 4> connected_{};
    std::array<WORD, 4> buttons_{};
    std::array<DWORD, 4> packet_{};

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace zavelle::platform::win32
