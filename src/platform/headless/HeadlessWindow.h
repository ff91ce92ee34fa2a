#pragma once
// The main window without a display: keeps the menu, the buttons and the last presented
// picture in memory, and delivers events that a test or the simulator posts at the next pump.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/WindowSystem.h"
#include "ui/MenuModel.h"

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

    int menuItemCount(MenuHandle menu) const override;
    std::string menuItemText(MenuHandle menu, int position) const override;
    int menuItemId(MenuHandle menu, int position) const override;
    bool modifyMenuItem(MenuHandle menu, int position, std::uint16_t id,
                        const std::string& text) override;
    MenuHandle subMenu(MenuHandle menu, int position) const override;
    void drawMenuBar() override { ++menuBarDraws_; }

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
    const ui::MenuModel& menu() const { return menu_; }
    int menuBarDraws() const { return menuBarDraws_; }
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
    ui::MenuModel menu_;
    std::vector<Button> buttons_;               // handle = index + 1
    std::deque<Event> events_;
    std::vector<std::uint32_t> frame_;
    int frameWidth_ = 0, frameHeight_ = 0;
    PicturePlacement placement_;
    std::uint64_t presents_ = 0;
};

}  // namespace zavelle::platform::headless
