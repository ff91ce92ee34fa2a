/*
 * Joins the window system, the back buffer, the menu and the button panel into one main window.
 * Setters prepare it, create() opens it, and after that the callbacks mostly record what happened:
 * a command, a wish for full screen, a menu being open. present() acts on the full-screen wish,
 * refreshes the colours, places the picture and shows it. The picture's last placement is also
 * what mouse positions are converted with.
 */
#include "ui/MainWindow.h"

#include <algorithm>

#include "engine/Image.h"
#include "platform/Services.h"
#include "ui/MouseInput.h"
#include "ui/PanelButton.h"
#include "ui/Templates.h"

namespace zavelle::ui {

MainWindow::MainWindow(platform::WindowSystem* windowSystem, engine::Image* backBuffer,
                       MouseInput* mouseInput, const char* windowTitle)
    : system(windowSystem),
      surface(backBuffer),
      mouse(mouseInput),
      title(windowTitle ? windowTitle : ""),
      currentPalette(&defaultPalette) {}

// The window itself belongs to the window system; the panel releases its buttons.
MainWindow::~MainWindow() = default;

void MainWindow::setMenu(int id) {
    if (!created_) menuId = id;
}

void MainWindow::setIcon(int id) {
    if (!created_) iconId = id;
}

void MainWindow::createBackBuffer(std::int32_t width, std::int32_t height) {
    if (created_ || !surface) return;
    surface->resize(width, height);
    // The clamp keeps a negative width from turning into a huge unsigned size.
    surface->rowBuffer.assign(static_cast<std::size_t>(std::max(width, 0)), 0);
}

bool MainWindow::create() {
    if (created_) return true;
    if (!system || !surface) return false;
    clientWidth = surface->width + panel.panelWidth();
    clientHeight = surface->height;
    platform::WindowSpec spec;
    spec.title = title;
    spec.iconId = iconId;
    menu.build(menuId == ui::kMainMenuId ? &ui::mainMenuTemplate() : nullptr);
    spec.menu = menu.empty() ? nullptr : &menu.menu();
    spec.clientWidth = clientWidth;
    spec.clientHeight = clientHeight;
    if (!system->create(spec, this)) return false;
    // Must be set before the buttons are made, because getHwnd() gives null until then.
    created_ = true;
    panel.createButtons(getHwnd());
    return true;
}

void MainWindow::pumpMessages() {
    if (created_) system->pump();
}

platform::WindowHandle MainWindow::getHwnd() const { return created_ ? system : nullptr; }

void MainWindow::setPalette(engine::Palette* palette) { currentPalette = palette; }

// Reading clears the command, so each is taken once. There is a single slot: a second command
// arriving before the read replaces the first.
std::uint16_t MainWindow::takeCommand() {
    const std::uint16_t taken = command;
    command = 0;
    return taken;
}

void MainWindow::close() {
    leaveFullScreen();
    closed = true;
}

void MainWindow::leaveFullScreen() {
    if (!fullScreen) return;
    fullScreen = false;
    // The wish is dropped too, otherwise the next present() would switch straight back to full
    // screen.
    fullScreenWanted = false;
    if (created_) system->setFullScreen(false);
}

void MainWindow::selectPalette() {
    selectedPalette = currentPalette;
    // The version is remembered beside the pointer so that present() notices colours changed
    // inside the same palette object.
    selectedVersion = currentPalette ? currentPalette->version : 0;
    const engine::Palette& p = currentPalette ? *currentPalette : defaultPalette;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const engine::PaletteEntry& e = p.entries[i];
        // Packed as 0xRRGGBB: red 255, green 128, blue 0 gives 0xFF8000.
        colours[i] = (std::uint32_t{e.red} << 16) | (std::uint32_t{e.green} << 8) | e.blue;
    }
}

// Windowed the picture sits at the client's corner; in full screen the whole client area
// (picture and button column) is scaled by the largest whole factor the screen takes, and
// centred.
void MainWindow::placePicture() {
    int cw = 0, ch = 0;
    system->clientSize(cw, ch);
    const std::int32_t w = surface->width, h = surface->height, pw = panel.panelWidth();
    std::int32_t scale = 1;
    // A 640x480 picture with a 102 wide panel on a 1920x1080 screen gives min(1920 / 742, 1080 /
    // 480) = 2, placed at x = (1920 - 1484) / 2 = 218 and y = 60. On a screen too small for the
    // picture the scale stays 1.
    if (fullScreen && w > 0 && h > 0) scale = std::max(1, std::min(cw / (w + pw), ch / h));
    const std::int32_t x = (cw - (w + pw) * scale) / 2;
    const std::int32_t y = (ch - h * scale) / 2;
    const bool moved = x != imageX || y != imageY || scale != imageScale;
    imageX = x;
    imageY = y;
    imageScale = scale;
    // Buttons are moved only when the placement changed, not at each present.
    if (moved) placeButtons();
}

// Each button at its own place and size times the scale, from the picture's corner.
void MainWindow::placeButtons() {
    for (std::int32_t i = 0; PanelButton* b = panel.button(i); ++i) {
        if (!b->buttonWindow) continue;
        system->moveButton(b->buttonWindow, imageX + b->pixelX * imageScale,
                           imageY + b->pixelY * imageScale, b->width * imageScale,
                           b->height * imageScale);
    }
}

void MainWindow::markMenuItem(std::uint16_t id) {
    for (const platform::MenuItem* item : menu.check(id))
        if (created_) system->updateMenuItem(*item);
}

void MainWindow::present() {
    if (!created_) return;
    if (fullScreenWanted && !fullScreen) {
        // If the switch is refused the wish stays set, so the next present() tries again.
        if (system->setFullScreen(true)) {
            fullScreen = true;
            paletteDirty = true;
        }
    } else if (fullScreen && !fullScreenWanted) {
        leaveFullScreen();
        paletteDirty = true;
        panel.moveTo(0, 0);
    }
    if (paletteDirty) {
        // Forgetting the selected palette makes the comparison below differ, so a set palette is
        // loaded again after a mode switch.
        selectedPalette = nullptr;
        paletteDirty = false;
    }
    // A new palette object, or new colours in the same one, take effect at once.
    if (currentPalette != selectedPalette ||
        (currentPalette && currentPalette->version != selectedVersion))
        selectPalette();
    if (closed || !surface || surface->pixelCount == 0) return;
    placePicture();
    system->present(surface->pixels, surface->width, surface->height, surface->stride, colours,
                    {imageX, imageY, imageScale});
}

void MainWindow::onCommand(std::uint16_t menuId, platform::ButtonHandle button) {
    std::int32_t id = panel.commandFor(button);
    // The menu id counts only when no button was given; a button without a command yields 0 and
    // not the menu id.
    if (id == 0) id = button ? 0 : menuId;
    command = static_cast<std::uint16_t>(id);
}

void MainWindow::onMaximize() { fullScreenWanted = !fullScreenWanted; }

void MainWindow::onMinimize() {
    // Saved before leaveFullScreen() clears the flag; onRestore() turns it back into a wish that
    // the next present() carries out.
    fullScreenBeforeMinimize = fullScreen;
    leaveFullScreen();
    minimized = true;
}

void MainWindow::onRestore() {
    fullScreenWanted = fullScreenBeforeMinimize;
    fullScreen = false;
    minimized = false;
}

void MainWindow::onFocusLost() { leaveFullScreen(); }

void MainWindow::onClose() { close(); }

// Taken up at the next present, as F11 is.
void MainWindow::onLeaveFullScreen() { fullScreenWanted = false; }

void MainWindow::onMenuLoop(bool open) {
    // Only the first opening sets the time, so a menu reopened before the pause is taken still
    // counts from the earlier start.
    if (open && !menuSeen) {
        menuSeen = true;
        menuOpenedAt = platform::timeGetTime();
    }
    menuOpen = open;
}

bool MainWindow::takeMenuPause(std::uint32_t& since) {
    if (!menuSeen) return false;
    since = menuOpenedAt;
    // While the menu is open each call reports the same start; once it has closed, one last call
    // reports it and ends the pause.
    if (!menuOpen) menuSeen = false;
    return true;
}

// Converts client coordinates to picture pixels by undoing the offset and scale of placePicture().
// At scale 2, one pixel left of the picture gives -((1 + 1) / 2) = -1, where plain division would
// give 0, a column inside it.
void MainWindow::onMouse(int x, int y, bool leftDown, bool rightDown) {
    if (!mouse) return;
    mouse->buttonADown = leftDown ? 1 : 0;
    mouse->buttonBDown = rightDown ? 1 : 0;
    const int scale = imageScale > 0 ? imageScale : 1;
    const int rx = x - imageX, ry = y - imageY;
    // Floor division, so a point left of or above the picture stays negative.
    mouse->pointerX =
        static_cast<std::int16_t>(rx >= 0 ? rx / scale : -((-rx + scale - 1) / scale));
    mouse->pointerY =
        static_cast<std::int16_t>(ry >= 0 ? ry / scale : -((-ry + scale - 1) / scale));
}

}  // namespace zavelle::ui
