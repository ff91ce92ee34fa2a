/*
 * Holds a button's caption, size and command, which may be set before the real button exists.
 * createWindow() makes it from these values; later setCaption() and placeAt() pass changes on to
 * it, while setSize() only stores them.
 */
#include "ui/PanelButton.h"

#include <cstring>

namespace zavelle::ui {

PanelButton::PanelButton(const char* caption, std::int32_t commandId) {
    setCaption(caption);
    command = commandId;
    setXY(0, 0);
    setSize(100, 30);
}

void PanelButton::setCaption(const char* text) {
    if (!text) text = "";
    const std::size_t length = std::strlen(text);
    const char* shown = length >= kCaptionCapacity ? "caption to long" : text;
    std::strncpy(caption, shown, kCaptionCapacity - 1);
    caption[kCaptionCapacity - 1] = '\0';
    if (buttonWindow && parentWindow) parentWindow->setButtonText(buttonWindow, caption);
}

void PanelButton::setSize(std::int32_t w, std::int32_t h) {
    width = w;
    height = h;
    multiline = h > 45;
}

void PanelButton::createWindow(platform::WindowHandle parent) {
    parentWindow = parent;
    if (!parent) return;
    // A line break in the caption asks for several lines even at a height of 45 or less.
    const bool lines = multiline || std::strchr(caption, '\n') != nullptr;
    buttonWindow = parent->createButton(caption, pixelX, pixelY, width, height, lines);
}

void PanelButton::placeAt(std::int32_t x0, std::int32_t y0) {
    if (buttonWindow && parentWindow)
        parentWindow->moveButton(buttonWindow, x0 + pixelX, y0 + pixelY, width, height);
}

}  // namespace zavelle::ui
