#pragma once
// The main window without a display: keeps what it was told to show (the menu as last
// rendered, the buttons, the last presented picture) in memory, and delivers events that a
// test or the simulator posts at the next pump.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/MenuTemplate.h"
#include "platform/WindowSystem.h"

namespace zavelle::platform::headless {

class HeadlessWindow : public WindowSystem {
  public:
    struct Button {
        std::string text;
        int x = 0, y = 0, width = 0, height = 0;
        bool multiline = false;
    };

    bool create(const WindowSpec& spec, WindowListener* listener) override;
    bool exists() const override { return created_ && !destroyed_; }
    void pump() override;
    void clientSize(int& width, int& height) const override;
    void present(const std::uint8_t* pixels, int width, int height, int stride,
                 const ColourTable& colours, const PicturePlacement& placement) override;
    bool setFullScreen(bool on) override;
    bool isActive() const override { return active_; }

    void showMenu(const Menu& menu) override;
    void updateMenuItem(const MenuItem& item) override;

    ButtonHandle createButton(const std::string& text, int x, int y, int width, int height,
                              bool multiline) override;
    void setButtonText(ButtonHandle button, const std::string& text) override;
    void moveButton(ButtonHandle button, int x, int y, int width, int height) override;

    // Events delivered at the next pump, in the order posted.
    void postCommand(std::uint16_t menuId);  // a menu entry chosen
    void clickButton(ButtonHandle button);   // a push button clicked
    void postMaximize();
    void postMinimize();
    void postRestore();
    void postFocusLost();
    void postClose();
    void postMouse(int x, int y, bool leftDown, bool rightDown);

    // The size the client area takes in full screen (the monitor's).
    void setMonitorSize(int width, int height);
    void setFullScreenAllowed(bool allowed) { fullScreenAllowed_ = allowed; }
    void setActive(bool active) { active_ = active; }

    const WindowSpec& spec() const { return spec_; }
    const std::vector<Button>& buttons() const { return buttons_; }
    const Button* button(ButtonHandle handle) const;
    bool isFullScreen() const { return fullScreen_; }
    // The menu as rendered now; null without a menu bar.
    const Menu* menu() const { return hasMenu_ ? &menu_ : nullptr; }
    int menuBarDraws() const { return menuBarDraws_; }  // showMenu calls
    int menuItemUpdates() const { return menuItemUpdates_; }
    // The last presented picture as 0x00RRGGBB pixels, unscaled, and where it was put.
    const std::vector<std::uint32_t>& lastFrame() const { return frame_; }
    int frameWidth() const { return frameWidth_; }
    int frameHeight() const { return frameHeight_; }
    const PicturePlacement& lastPlacement() const { return placement_; }
    std::uint64_t presentCount() const { return presents_; }

  private:
    struct Event {
        enum class Kind { Command, Button, Maximize, Minimize, Restore, FocusLost, Close, Mouse };
        Kind kind;
        int a = 0, b = 0;
        bool left = false, right = false;
    };

    WindowSpec spec_;
    WindowListener* listener_ = nullptr;
    bool created_ = false;
    bool destroyed_ = false;
    bool fullScreen_ = false;
    bool fullScreenAllowed_ = true;
    bool active_ = true;
    int monitorWidth_ = 1920, monitorHeight_ = 1080;
    int menuBarDraws_ = 0;
    int menuItemUpdates_ = 0;
    bool hasMenu_ = false;
    Menu menu_;
    std::vector<Button> buttons_;               // handle = index + 1
    std::deque<Event> events_;
    std::vector<std::uint32_t> frame_;
    int frameWidth_ = 0, frameHeight_ = 0;
    PicturePlacement placement_;
    std::uint64_t presents_ = 0;
};

}  // namespace zavelle::platform::headless
