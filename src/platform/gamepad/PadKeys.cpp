/*
 * Turns button and stick reports into key states that are read like a keyboard's. Each report
 * flips one control slot of one pad in setControl, which latches the key on a press and queues an
 * event if a listener is set. query and isDown work out a key from the slots of all pads, so
 * several controls may hold it together. One mutex guards this state; changes are made under it
 * and emit runs after it is released, so a listener may call back in.
 */
#include "platform/gamepad/PadKeys.h"

#include <cstdlib>

namespace zavelle::platform::gamepad {

namespace {

// The control slots of one pad: the buttons in PadButton's order, then the stick.
enum Control : int { kStickLeft = 7, kStickRight, kStickUp, kStickDown };

// Indexed by control slot, in step with kControlName; slot 5 (dpleft) and slot 7 (leftx-) both
// give kKeyLeft.
constexpr int kControlKey[11] = {kKeySpace, kKeyF1,   kKeyReturn, kKeyUp,   kKeyDown, kKeyLeft,
                                 kKeyRight, kKeyLeft, kKeyRight,  kKeyUp, kKeyDown};
constexpr const char* kControlName[11] = {"a",    "back",    "start",  "dpup",
                                          "dpdown", "dpleft", "dpright", "leftx-",
                                          "leftx+", "lefty-", "lefty+"};

// The stick's direction on one axis after `value`, from the direction it held.
int stickDirection(int held, int value) {
    // From rest 12000 gives 0, but with +1 held it stays +1; a jump from +1 to -12000 gives 0.
    const int sign = value > 0 ? 1 : (value < 0 ? -1 : 0);
    const int size = std::abs(value);
    if (held != 0 && sign == held && size > kStickRelease) return held;
    if (size >= kStickPress) return sign;
    return 0;
}

}  // namespace

const char* PadKeys::buttonName(PadButton button) {
    return kControlName[static_cast<int>(button)];
}

const char* PadKeys::keyName(int virtualKey) {
    switch (virtualKey) {
        case kKeyLeft: return "LEFT";
        case kKeyRight: return "RIGHT";
        case kKeyUp: return "UP";
        case kKeyDown: return "DOWN";
        case kKeySpace: return "SPACE";
        case kKeyReturn: return "ENTER";
        case kKeyF1: return "F1";
        default: return "";
    }
}

void PadKeys::addPad(int pad, std::string name) {
    std::lock_guard lock(mutex_);
    pads_[pad].name = std::move(name);
}

void PadKeys::removePad(int pad) {
    {
        std::lock_guard lock(mutex_);
        auto it = pads_.find(pad);
        if (it == pads_.end()) return;
        // Released before the erase, so that the listener hears a key-up for whatever the pad
        // held.
        releaseAll(it->second, pad);
        pads_.erase(it);
    }
    emit();
}

void PadKeys::button(int pad, PadButton button, bool down) {
    const int control = static_cast<int>(button);
    // Slots from 7 on belong to the stick and are set by axis() alone.
    if (control < 0 || control >= kStickLeft) return;
    {
        std::lock_guard lock(mutex_);
        setControl(pad, pads_[pad], control, down);
    }
    emit();
}

void PadKeys::axis(int pad, PadAxis axis, int value) {
    {
        std::lock_guard lock(mutex_);
        Pad& state = pads_[pad];
        int& held = axis == PadAxis::LeftX ? state.stickX : state.stickY;
        const int minus = axis == PadAxis::LeftX ? kStickLeft : kStickUp;
        // Behind the window the stick counts as centred, whatever its value.
        const int next = inFront_ ? stickDirection(held, value) : 0;
        if (next != held) {
            // The old direction goes up before the new one goes down; `minus + 1` is the positive
            // side, so +1 on LeftY is kStickDown.
            if (held != 0) setControl(pad, state, held < 0 ? minus : minus + 1, false);
            held = next;
            if (next != 0) setControl(pad, state, next < 0 ? minus : minus + 1, true);
        }
    }
    emit();
}

void PadKeys::setInFront(bool inFront) {
    {
        std::lock_guard lock(mutex_);
        if (inFront == inFront_) return;
        inFront_ = inFront;
        if (!inFront) {
            for (auto& [id, state] : pads_) releaseAll(state, id);
            // Releasing leaves the latches set; without this a press from before would answer a
            // later query.
            pressed_.fill(false);
        }
    }
    emit();
}

bool PadKeys::query(int virtualKey) {
    if (virtualKey < 0 || virtualKey >= static_cast<int>(pressed_.size())) return false;
    std::lock_guard lock(mutex_);
    // The latch catches a press and release that both fall between two queries.
    const bool result = heldCount(virtualKey) > 0 || pressed_[virtualKey];
    pressed_[virtualKey] = false;
    return result;
}

bool PadKeys::isDown(int virtualKey) const {
    std::lock_guard lock(mutex_);
    return heldCount(virtualKey) > 0;
}

void PadKeys::setListener(std::function<void(const PadKeyEvent&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

// Called with the lock held.
void PadKeys::setControl(int pad, Pad& state, int control, bool down) {
    if (down && !inFront_) return;  // behind the window nothing is pressed
    if (state.down[control] == down) return;
    state.down[control] = down;
    const int key = kControlKey[control];
    if (down) pressed_[key] = true;
    // The name is copied, as removePad erases the pad before emit runs.
    if (listener_) pending_.push_back({pad, state.name, kControlName[control], key, down});
}

// Called with the lock held.
void PadKeys::releaseAll(Pad& state, int pad) {
    for (int control = 0; control < kControls; ++control) setControl(pad, state, control, false);
    state.stickX = state.stickY = 0;
}

// Called with the lock held.
int PadKeys::heldCount(int virtualKey) const {
    int count = 0;
    for (const auto& [id, state] : pads_)
        for (int control = 0; control < kControls; ++control)
            if (state.down[control] && kControlKey[control] == virtualKey) ++count;
    return count;
}

// Hands the events the last change made to the listener, outside the lock.
void PadKeys::emit() {
    std::vector<PadKeyEvent> events;
    std::function<void(const PadKeyEvent&)> listener;
    {
        std::lock_guard lock(mutex_);
        // Swapped out under the lock, so each event is handed out once.
        events.swap(pending_);
        listener = listener_;
    }
    if (listener)
        for (const PadKeyEvent& event : events) listener(event);
}

bool PadKeyState::query(int virtualKey) {
    const bool keyboard = keyboard_.query(virtualKey);  // both asked: both latches clear
    const bool pad = pads_.query(virtualKey);
    return keyboard || pad;
}

bool PadKeyState::mainWindowInFront() {
    const bool inFront = keyboard_.mainWindowInFront();
    // Told before the poll, so that fresh presses are judged by the current front state.
    pads_.setInFront(inFront);
    if (poll_) poll_();
    return inFront;
}

}  // namespace zavelle::platform::gamepad
