#pragma once
// Seam: the program's one top-level window. Created with title, icon, menu and client size;
// pumped without waiting; shows an 8-bit picture through a colour table; full screen on/off;
// the menu rendered from the core's data, entries changed by command id; child push
// buttons. What happens to the
// window comes back as calls on a WindowListener, during pump() (or a modal dialog's loop).
// Texts crossing this seam are Windows-1252 byte strings.
#include <array>
#include <cstdint>
#include <string>

namespace zavelle::platform {

struct Menu;
struct MenuItem;
class WindowSystem;

// The opaque handle of the main window: the window system holding it (null: no window).
using WindowHandle = WindowSystem*;
// A child push button; 0 is none.
using ButtonHandle = int;

// 0x00RRGGBB for each of the 256 palette indices.
using ColourTable = std::array<std::uint32_t, 256>;

class WindowListener {
  public:
    virtual ~WindowListener() = default;
    // A menu entry (id, button 0) or a push button (id 0, its handle) was chosen.
    virtual void onCommand(std::uint16_t menuId, ButtonHandle button) = 0;
    virtual void onMaximize() = 0;   // maximize button, F11
    virtual void onMinimize() = 0;   // before the window is iconified
    virtual void onRestore() = 0;    // the window came back from the minimized state
    virtual void onFocusLost() = 0;  // another program came to the front
    virtual void onClose() = 0;      // close box (the window is gone afterwards), or a request
                                     // from outside to end (a termination signal)
    // Pointer in client coordinates and the two button levels.
    virtual void onMouse(int x, int y, bool leftDown, bool rightDown) = 0;
    // A menu of the window opened (true) or the last one closed (false); the system's menu
    // loop may run both inside one pump().
    virtual void onMenuLoop(bool open) { (void)open; }
    // ESC in full screen: back to the window.
    virtual void onLeaveFullScreen() {}
};

struct WindowSpec {
    std::string title;
    int iconId = 0;
    const Menu* menu = nullptr;  // null: no menu bar
    int clientWidth = 0;
    int clientHeight = 0;
};

// Where and how big the picture is drawn in the client area.
struct PicturePlacement {
    int x = 0;
    int y = 0;
    int scale = 1;  // whole factor, nearest neighbour; the panel's captions are drawn at it too
};

class WindowSystem {
  public:
    virtual ~WindowSystem() = default;

    // Create and show the window (once); false when it cannot be made.
    virtual bool create(const WindowSpec& spec, WindowListener* listener) = 0;
    virtual bool exists() const = 0;
    // Dispatch every pending event; never waits.
    virtual void pump() = 0;
    // The client area's size now (the window's own, or the monitor's in full screen).
    virtual void clientSize(int& width, int& height) const = 0;
    // Show `pixels` (width x height indices, rows top-down, `stride` apart) through
    // `colours` at `placement`; the rest of the client area is black.
    virtual void present(const std::uint8_t* pixels, int width, int height, int stride,
                         const ColourTable& colours, const PicturePlacement& placement) = 0;
    // Cover the monitor (true) or return to the window's own size. False when refused.
    virtual bool setFullScreen(bool on) = 0;
    // True while the window is the one in front (has the keyboard).
    virtual bool isActive() const = 0;

    // The menu is the core's (ui::MenuModel); the window system renders it and keeps no
    // model of its own. create() renders spec.menu. showMenu renders every entry anew from a
    // menu of the same shape (texts, greying and marks may differ: a language switch) and
    // redraws the menu bar. updateMenuItem renders the command entry with item.id anew: its
    // text, greying and mark. Neither sends a command. Without a menu both do nothing.
    virtual void showMenu(const Menu& menu) = 0;
    virtual void updateMenuItem(const MenuItem& item) = 0;

    // Child push buttons, in client coordinates.
    virtual ButtonHandle createButton(const std::string& text, int x, int y, int width, int height,
                                      bool multiline) = 0;
    virtual void setButtonText(ButtonHandle button, const std::string& text) = 0;
    virtual void moveButton(ButtonHandle button, int x, int y, int width, int height) = 0;
};

}  // namespace zavelle::platform
