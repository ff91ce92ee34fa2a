/*
 * Keeps two flags a key: whether it is down, and whether it went down since the last query. The
 * second lets a press and release between two polls still be seen, once.
 */
#include "platform/headless/ScriptedKeys.h"

namespace zavelle::platform::headless {

namespace {
bool valid(int vk) { return vk >= 0 && vk < 256; }
}  // namespace

bool ScriptedKeys::query(int virtualKey) {
    if (!valid(virtualKey)) return false;
    bool result = down_[virtualKey] || pressedSinceQuery_[virtualKey];
    pressedSinceQuery_[virtualKey] = false;
    return result;
}

void ScriptedKeys::press(int virtualKey) {
    if (!valid(virtualKey)) return;
    // Pressing a key already held is not a new press.
    if (!down_[virtualKey]) pressedSinceQuery_[virtualKey] = true;
    down_[virtualKey] = true;
}

void ScriptedKeys::release(int virtualKey) {
    if (valid(virtualKey)) down_[virtualKey] = false;
}

// Presses not yet queried survive this, as with release.
void ScriptedKeys::releaseAll() { down_.fill(false); }

bool ScriptedKeys::isDown(int virtualKey) const { return valid(virtualKey) && down_[virtualKey]; }

}  // namespace zavelle::platform::headless
