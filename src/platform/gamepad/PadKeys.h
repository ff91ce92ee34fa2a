#pragma once
// Gamepads as keys, the same on every backend: the d-pad and the left stick act as the
// arrows, A (south) as SPACE, Start as ENTER, Back as F1. A backend hands in what its pads
// do (buttons, the left stick's axes, a pad gone); the keys latch as the keyboard's do:
// down now, or pressed since the last query. Only while the game's window is in front.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/KeyState.h"

namespace zavelle::platform::gamepad {

enum class PadButton : int { A, Back, Start, DpadUp, DpadDown, DpadLeft, DpadRight };
enum class PadAxis : int { LeftX, LeftY };  // -32768..32767; positive is right and down

// The left stick presses an arrow beyond kStickPress and lets go of it only inside
// kStickRelease, so a resting or drifting stick never moves the player and one near the
// edge does not flicker.
inline constexpr int kStickPress = 16000;
inline constexpr int kStickRelease = 10000;

// What made a key: the pad (the backend's id and the pad's name), the control and the key.
struct PadKeyEvent {
    int pad = 0;
    std::string padName;
    const char* control = "";  // "a", "back", "start", "dpup", ..., "leftx+", "lefty-"
    int virtualKey = 0;
    bool down = false;
};

class PadKeys {
  public:
    // A pad came (its name for the log). Buttons of an unknown pad add it with no name.
    void addPad(int pad, std::string name);
    // A pad went: whatever it held is up.
    void removePad(int pad);
    void button(int pad, PadButton button, bool down);
    void axis(int pad, PadAxis axis, int value);
    // The window in front or not: behind it, every control counts as up and nothing latches
    // until the window is in front again.
    void setInFront(bool inFront);

    // Down now on any pad, or pressed since the previous query of that key (which clears
    // that part). Only the keys named in the header's first lines; others are false.
    bool query(int virtualKey);
    // Down now on any pad, without touching the latch.
    bool isDown(int virtualKey) const;

    // Told every key a pad presses or lets go (called with no lock held by the caller's
    // thread, after the state has changed).
    void setListener(std::function<void(const PadKeyEvent&)> listener);

    // The control names of the log, e.g. "a" or "leftx-".
    static const char* buttonName(PadButton button);
    // The key's name as the key scripts write it ("SPACE", "LEFT", ...), "" for another.
    static const char* keyName(int virtualKey);

  private:
    // Controls of one pad: the seven buttons, then the stick's four directions.
    static constexpr int kControls = 11;
    struct Pad {
        std::string name;
        std::array<bool, kControls> down{};
        int stickX = 0, stickY = 0;  // -1, 0, +1: the direction the stick holds
    };
    void setControl(int pad, Pad& state, int control, bool down);
    void releaseAll(Pad& state, int pad);
    void emit();
    int heldCount(int virtualKey) const;

    mutable std::mutex mutex_;
    std::map<int, Pad> pads_;
    std::array<bool, 256> pressed_{};
    bool inFront_ = true;
    std::function<void(const PadKeyEvent&)> listener_;
    std::vector<PadKeyEvent> pending_;
};

// The backend's key state with its pads in front: a key is down when the keyboard or a pad
// says so. `poll` (may be empty) fetches the pads' news; it runs when the reader asks
// whether the window is in front (first thing each pass), after the pads have been told.
class PadKeyState : public KeyState {
  public:
    PadKeyState(KeyState& keyboard, PadKeys& pads, std::function<void()> poll = {})
        : keyboard_(keyboard), pads_(pads), poll_(std::move(poll)) {}
    bool query(int virtualKey) override;
    bool mainWindowInFront() override;

  private:
    KeyState& keyboard_;
    PadKeys& pads_;
    std::function<void()> poll_;
};

}  // namespace zavelle::platform::gamepad
