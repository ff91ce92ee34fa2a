/*
 * Keeps a main window's state in memory instead of on a screen. The post functions and clickButton
 * queue events, and pump hands them to the listener given to create, in the order posted. Menu,
 * button and picture calls change stored copies that the accessors expose, so a caller creates the
 * window, posts input, pumps and then reads back the result. Once a close has been delivered the
 * window no longer exists, and pictures, menu changes and new buttons are ignored.
 */
#include "platform/headless/HeadlessWindow.h"

namespace zavelle::platform::headless {

bool HeadlessWindow::create(const WindowSpec& spec, WindowListener* listener) {
    // created_ stays set after a close, so one object gives one window in its lifetime.
    if (created_) return false;
    spec_ = spec;
    listener_ = listener;
    created_ = true;
    // The menu is copied by value because the pointer is dropped below; later changes reach this
    // copy through showMenu and updateMenuItem.
    hasMenu_ = spec.menu != nullptr;
    menu_ = hasMenu_ ? *spec.menu : Menu{};
    spec_.menu = nullptr;  // the core's, not kept
    return true;
}

void HeadlessWindow::pump() {
    // Tested before each event: one posted by the listener during the loop still goes out in this
    // pump, while events behind a close stay queued.
    while (!events_.empty() && listener_ && exists()) {
        const Event e = events_.front();
        events_.pop_front();
        switch (e.kind) {
            case Event::Kind::Command:
                listener_->onCommand(static_cast<std::uint16_t>(e.a), 0);
                break;
            case Event::Kind::Button:
                // Button clicks arrive as command 0 with the handle, menu choices as their id with
                // handle 0.
                listener_->onCommand(0, e.a);
                break;
            case Event::Kind::Maximize:
                listener_->onMaximize();
                break;
            case Event::Kind::Minimize:
                listener_->onMinimize();
                break;
            case Event::Kind::Restore:
                listener_->onRestore();
                break;
            case Event::Kind::FocusLost:
                listener_->onFocusLost();
                break;
            case Event::Kind::Close:
                listener_->onClose();
                // Set after the call, so exists() is still true inside onClose.
                destroyed_ = true;
                break;
            case Event::Kind::Mouse:
                listener_->onMouse(e.a, e.b, e.left, e.right);
                break;
        }
    }
}

void HeadlessWindow::clientSize(int& width, int& height) const {
    width = fullScreen_ ? monitorWidth_ : spec_.clientWidth;
    height = fullScreen_ ? monitorHeight_ : spec_.clientHeight;
}

void HeadlessWindow::present(const std::uint8_t* pixels, int width, int height, int stride,
                             const ColourTable& colours, const PicturePlacement& placement) {
    if (!exists() || !pixels || width <= 0 || height <= 0) return;
    frame_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Source rows lie stride bytes apart, stored rows are packed. With width 3 and stride 4,
        // row 2 is read from offset 8 and written at pixel 6.
        const std::uint8_t* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        std::uint32_t* out = frame_.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) out[x] = colours[row[x]];
    }
    frameWidth_ = width;
    frameHeight_ = height;
    placement_ = placement;
    ++presents_;
}

bool HeadlessWindow::setFullScreen(bool on) {
    if (on && !fullScreenAllowed_) return false;
    fullScreen_ = on;
    return true;
}

void HeadlessWindow::showMenu(const Menu& menu) {
    if (!exists() || !hasMenu_) return;
    menu_ = menu;
    ++menuBarDraws_;
}

namespace {
MenuItem* findItem(std::vector<MenuItem>& items, std::uint16_t id) {
    for (MenuItem& item : items) {
        // Only an entry without children can match; a submenu with the same id is searched, not
        // returned.
        if (item.items.empty() && item.id == id) return &item;
        if (MenuItem* found = findItem(item.items, id)) return found;
    }
    return nullptr;
}
}  // namespace

void HeadlessWindow::updateMenuItem(const MenuItem& item) {
    if (!exists() || !hasMenu_) return;
    MenuItem* shown = findItem(menu_.items, item.id);
    if (!shown) return;
    shown->text = item.text;
    shown->grayed = item.grayed;
    shown->checked = item.checked;
    ++menuItemUpdates_;
}

ButtonHandle HeadlessWindow::createButton(const std::string& text, int x, int y, int width,
                                          int height, bool multiline) {
    if (!exists()) return 0;
    buttons_.push_back({text, x, y, width, height, multiline});
    // The size after the push is the handle: the first button gets 1, and 0 is left to mean that
    // none was made.
    return static_cast<ButtonHandle>(buttons_.size());
}

const HeadlessWindow::Button* HeadlessWindow::button(ButtonHandle handle) const {
    if (handle <= 0 || static_cast<std::size_t>(handle) > buttons_.size()) return nullptr;
    return &buttons_[static_cast<std::size_t>(handle) - 1];
}

void HeadlessWindow::setButtonText(ButtonHandle handle, const std::string& text) {
    if (auto* b = const_cast<Button*>(button(handle))) b->text = text;
}

void HeadlessWindow::moveButton(ButtonHandle handle, int x, int y, int width, int height) {
    if (auto* b = const_cast<Button*>(button(handle))) {
        b->x = x;
        b->y = y;
        b->width = width;
        b->height = height;
    }
}

void HeadlessWindow::postCommand(std::uint16_t menuId) {
    events_.push_back({Event::Kind::Command, menuId});
}
void HeadlessWindow::clickButton(ButtonHandle button) {
    events_.push_back({Event::Kind::Button, button});
}
void HeadlessWindow::postMaximize() { events_.push_back({Event::Kind::Maximize}); }
void HeadlessWindow::postMinimize() { events_.push_back({Event::Kind::Minimize}); }
void HeadlessWindow::postRestore() { events_.push_back({Event::Kind::Restore}); }
void HeadlessWindow::postFocusLost() { events_.push_back({Event::Kind::FocusLost}); }
void HeadlessWindow::postClose() { events_.push_back({Event::Kind::Close}); }
void HeadlessWindow::postMouse(int x, int y, bool leftDown, bool rightDown) {
    events_.push_back({Event::Kind::Mouse, x, y, leftDown, rightDown});
}

void HeadlessWindow::setMonitorSize(int width, int height) {
    monitorWidth_ = width;
    monitorHeight_ = height;
}

}  // namespace zavelle::platform::headless
