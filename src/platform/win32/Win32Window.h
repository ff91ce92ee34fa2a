#pragma once
// The program's main window on Win32: a captioned, fixed-size window of the program's own
// class with the menu bar rendered from the core's menu data, the panel's BUTTON children, a
// PeekMessage pump, and the 8-bit picture drawn through its colour table with StretchDIBits.
// The window's messages (maximize and minimize commands, WM_QUERYOPEN, WM_ACTIVATEAPP,
// WM_CLOSE, menu and button commands, the mouse) go to the portable window logic.
//
// Full screen is a borderless window covering the monitor (the old 640 x 480 x 8 mode switch
// is refused by today's systems); the window logic scales the picture by whole factors in it.
// On a high-DPI monitor everything the core places (client size, picture, buttons, mouse)
// is multiplied by one whole factor, the monitor's DPI over 96 rounded down, so the picture
// stays sharp; the core keeps working in its own pixels. In full screen the core counts the
// monitor's pixels instead, so that it takes the largest whole factor the monitor allows.
//
// Key state, counted only while the main window is the foreground window: a key is held
// from its key-down message to this window until GetAsyncKeyState (or its key-up) says it
// is up, and "pressed since the last query" is a key-down message since then. So a tap
// shorter than a frame is never lost, and a key meant for a menu, a dialog or the window's
// system menu (ENTER choosing a menu entry, ALT+SPACE) never reaches the game, however the
// system times the key's state against its messages.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/KeyState.h"
#include "platform/MenuTemplate.h"
#include "platform/WindowSystem.h"
#include "platform/common/PresentCache.h"
#include "platform/win32/DibPicture.h"

namespace zavelle::platform::win32 {

class Win32Dialogs;

class Win32Window : public WindowSystem, public KeyState {
  public:
    explicit Win32Window(HINSTANCE instance);
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Window events, menus as shown, commands and the window's place go to the event log
    // while it is open.
    void setLogging(bool on) { logging_ = on; }
    // The dialogs whose background work shows the wait pointer over this window too.
    void setDialogs(const Win32Dialogs* dialogs) { dialogs_ = dialogs; }

    bool create(const WindowSpec& spec, WindowListener* listener) override;
    bool exists() const override { return hwnd_ != nullptr; }
    void pump() override;
    void clientSize(int& width, int& height) const override;
    void present(const std::uint8_t* pixels, int width, int height, int stride,
                 const ColourTable& colours, const PicturePlacement& placement) override;
    bool setFullScreen(bool on) override;
    bool isActive() const override;

    void showMenu(const Menu& menu) override;
    void updateMenuItem(const MenuItem& item) override;

    ButtonHandle createButton(const std::string& text, int x, int y, int width, int height,
                              bool multiline) override;
    void setButtonText(ButtonHandle button, const std::string& text) override;
    void moveButton(ButtonHandle button, int x, int y, int width, int height) override;

    bool query(int virtualKey) override;
    bool mainWindowInFront() override;

    HWND hwnd() const { return hwnd_; }
    // The whole factor between the core's pixels and the monitor's, windowed.
    int dpiScale() const { return dpiScale_; }
    // ... and as it stands now: 1 in full screen, where the core counts the monitor's.
    int unit() const { return fullScreen_ ? 1 : dpiScale_; }

    // Window class name and the styles of the two states.
    static constexpr const wchar_t* kClassName = L"Zavelle";
    // Posted by a second copy of the program: this window comes to the front.
    static constexpr UINT kBringToFront = WM_APP + 1;
    static constexpr DWORD kWindowedStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                                            WS_MAXIMIZEBOX | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    static constexpr DWORD kFullScreenStyle = WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

  private:
    struct Button {
        HWND hwnd = nullptr;
        std::string text;
        int x = 0, y = 0, width = 0, height = 0;  // the core's pixels
        int baseWidth = 0;                        // as created: the size at scale 1
        HFONT font = nullptr;                     // the caption's, fitted to the button
        int fittedFor = 0;                        // width x height the font was fitted for
    };

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void buildMenu(HMENU handle, const std::vector<MenuItem>& items);
    static bool renderItem(HMENU handle, UINT item, BOOL byPosition, const MenuItem& data);
    void paint(HDC dc);
    void paintBorder(HDC dc);
    void updateDpi();
    void applyFont();
    void placeButton(Button& b);
    void fitCaption(Button& b);
    void resizeWindowed();
    void forgetKeys();
    std::vector<std::pair<int, std::string>> marksShown() const;
    void logWindowTexts(const Menu& menu);
    void logPlacement();

    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    LOGFONTW baseFont_{};  // the system's message font at the window's DPI
    bool haveBaseFont_ = false;
    WindowSpec spec_;
    WindowListener* listener_ = nullptr;
    bool hasMenu_ = false;         // the window has a menu bar
    std::vector<Button> buttons_;  // handle = index + 1
    bool fullScreen_ = false;
    RECT windowedRect_{};
    int dpiScale_ = 1;
    bool logging_ = false;
    const Win32Dialogs* dialogs_ = nullptr;

    DibPicture dib_;
    common::PresentCache cache_;  // the picture on screen now
    bool repaintAll_ = true;      // the next present paints the black around the picture too

    std::array<bool, 256> pressed_{};  // key-down messages since the last query
    std::array<bool, 256> down_{};     // went down in this window, not seen up since
    std::string loggedPlacement_;
};

}  // namespace zavelle::platform::win32
