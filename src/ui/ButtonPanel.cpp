/*
 * Buttons are stacked into a column and later reached by walking the inherited node list. The
 * layout call has to come first, then the buttons are added, and their windows are created from
 * the finished list.
 */
#include "ui/ButtonPanel.h"

#include "engine/NodeCell.h"
#include "ui/PanelButton.h"

namespace zavelle::ui {

void ButtonPanel::layout(std::int32_t x, std::int32_t y, std::int32_t width) {
    nextX = x;
    nextY = y;
    buttonWidth = width;
    columnLayout = true;
}

void ButtonPanel::addButton(PanelButton* button, std::int32_t height) {
    if (!columnLayout || !button) return;
    button->setSize(buttonWidth, height);
    // With a start of 10 and heights of 20 and 30, the tops are 10 and 30, and nextY ends at 60.
    button->setXY(static_cast<float>(nextX), static_cast<float>(nextY));
    nextY += height;
    pushBack(button);
}

PanelButton* ButtonPanel::button(std::int32_t index) {
    if (index < 0) return nullptr;
    // head and tail are end markers without a button, so the walk starts after one and stops at
    // the other.
    for (engine::NodeCell* cell = head->next; cell && cell != tail; cell = cell->next) {
        if (index-- == 0) return static_cast<PanelButton*>(cell->node);
    }
    return nullptr;
}

void ButtonPanel::createButtons(platform::WindowHandle parent) {
    for (std::int32_t i = 0; PanelButton* b = button(i); ++i) b->createWindow(parent);
}

std::int32_t ButtonPanel::commandFor(platform::ButtonHandle buttonWindow) {
    std::int32_t found = 0;
    if (buttonWindow == 0) return 0;
    for (std::int32_t i = 0; PanelButton* b = button(i); ++i) {
        if (b->buttonWindow == buttonWindow) found = b->command;
    }
    return found;
}

void ButtonPanel::moveTo(std::int32_t x0, std::int32_t y0) {
    for (std::int32_t i = 0; PanelButton* b = button(i); ++i) b->placeAt(x0, y0);
}

}  // namespace zavelle::ui
