#pragma once
// Seam: asynchronous key state, with the meaning "down now, or pressed since the last query".
#include <cstdint>

namespace zavelle::platform {

// Virtual-key codes of the keys the program reads.
enum VirtualKey : int {
    VK_RETURN = 0x0D,
    VK_SPACE = 0x20,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_F1 = 0x70,
    VK_F11 = 0x7A,
};

class KeyState {
public:
    virtual ~KeyState() = default;
    // True when the key is down now or was pressed since the previous query of that key;
    // the query clears the "pressed since" part.
    virtual bool query(int virtualKey) = 0;
    // True while the program's main window is the one in front.
    virtual bool mainWindowInFront() = 0;
};

}  // namespace zavelle::platform
