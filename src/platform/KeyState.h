#pragma once
// Seam: asynchronous key state, with the meaning "down now, or pressed since the last query".
#include <cstdint>

namespace zavelle::platform {

// Virtual-key codes of the keys the program reads.
enum VirtualKey : int {
    kKeyReturn = 0x0D,
    kKeySpace = 0x20,
    kKeyLeft = 0x25,
    kKeyUp = 0x26,
    kKeyRight = 0x27,
    kKeyDown = 0x28,
    kKeyF1 = 0x70,
    kKeyF11 = 0x7A,
};

class KeyState {
  public:
    virtual ~KeyState() = default;
    // True when the key is down now or was pressed since the previous query of that key;
    // the query clears the "pressed since" part.
    virtual bool query(int virtualKey) = 0;
    // `count` keys queried in their order, as `query` one by one does.
    virtual void queryEach(const int* virtualKeys, bool* down, int count) {
        for (int i = 0; i < count; ++i) down[i] = query(virtualKeys[i]);
    }
    // True while the program's main window is the one in front.
    virtual bool mainWindowInFront() = 0;
};

}  // namespace zavelle::platform
