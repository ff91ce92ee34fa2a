#pragma once
// The program's main window in portable form: the back buffer (the engine's surface), the
// palette in force, full screen on request, the command of the pass, the mouse feed and the
// side panel. The toolkit side is a platform::WindowSystem.
#include <cstdint>

#include "engine/Palette.h"
#include "engine/PaletteSink.h"
#include "platform/WindowSystem.h"
#include "ui/ButtonPanel.h"
#include "ui/MenuModel.h"

namespace zavelle::engine {
class Image;
}  // namespace zavelle::engine

namespace zavelle::ui {

class MouseInput;

class MainWindow : public engine::PaletteSink, public platform::WindowListener {
  public:
    // `mouse` may be null. Nothing is shown until create().
    MainWindow(platform::WindowSystem* system, engine::Image* surface, MouseInput* mouse,
               const char* title);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Before create() only.
    void setMenu(int menuId);
    void setIcon(int iconId);
    void createBackBuffer(std::int32_t width, std::int32_t height);
    // Makes the window and the panel's buttons; does nothing once the window exists.
    bool create();

    void pumpMessages();
    void present();
    std::uint16_t takeCommand();
    platform::WindowHandle getHwnd() const;
    void close();
    bool isClosed() const { return closed; }
    void setPalette(engine::Palette* palette) override;
    void leaveFullScreen();
    // The menu's radio entry with this command id shows as the one in force.
    void markMenuItem(std::uint16_t id);

    // Window events (called by the window system).
    void onCommand(std::uint16_t menuId, platform::ButtonHandle button) override;
    void onMaximize() override;
    void onMinimize() override;
    void onRestore() override;
    void onFocusLost() override;
    void onClose() override;
    void onMouse(int x, int y, bool leftDown, bool rightDown) override;
    void onMenuLoop(bool open) override;
    void onLeaveFullScreen() override;
    // A menu was open since the last call (or is open now): the game pauses for it. `since`
    // is the clock time it opened. The mark is cleared once the menu is closed.
    bool takeMenuPause(std::uint32_t& since);

    platform::WindowSystem* system;
    engine::Image* surface;
    MouseInput* mouse;
    bool paletteDirty = false;
    bool fullScreenWanted = false;
    bool fullScreen = false;
    bool fullScreenBeforeMinimize = false;
    bool minimized = false;  // iconified: the game does not run
    bool menuOpen = false;   // a menu is open: the game does not run either
    bool menuSeen = false;   // a menu opened since the shell last looked
    std::uint32_t menuOpenedAt = 0;
    std::uint16_t command = 0;
    ButtonPanel panel;
    MenuModel menu;  // the menu in force, built at create() from the template menuId names
    std::int32_t clientWidth = 0;
    std::int32_t clientHeight = 0;
    std::int32_t imageX = 0;
    std::int32_t imageY = 0;
    std::int32_t imageScale = 1;
    const char* title;
    bool closed = false;
    int menuId = 0;
    int iconId = 0;
    engine::Palette defaultPalette;
    engine::Palette* selectedPalette = nullptr;
    std::uint32_t selectedVersion = 0;
    engine::Palette* currentPalette;
    platform::ColourTable colours{};  // the selected palette, converted

  private:
    void selectPalette();
    void placePicture();
    void placeButtons();
    bool created_ = false;
};

}  // namespace zavelle::ui
