#pragma once
// The column of push buttons right of the picture: laid out top to bottom, created with the
// main window, each click turned into its command id.
#include <cstdint>

#include "engine/NodeList.h"
#include "platform/WindowSystem.h"

namespace zavelle::ui {

class PanelButton;

class ButtonPanel : public engine::NodeList {
  public:
    ButtonPanel() = default;
    ~ButtonPanel() override = default;

    // Start a column at (x, y) with buttons `width` wide; enables addButton.
    void layout(std::int32_t x, std::int32_t y, std::int32_t width);
    // Sizes the button, places it at the column's next position and takes it; does nothing
    // before layout (the button is then not taken).
    void addButton(PanelButton* button, std::int32_t height);
    std::int32_t panelWidth() const { return buttonWidth + 2; }
    void createButtons(platform::WindowHandle parent);
    // The command of the button with this window (the last such), or 0.
    std::int32_t commandFor(platform::ButtonHandle buttonWindow);
    // Every button to its own position plus (x0, y0).
    void moveTo(std::int32_t x0, std::int32_t y0);

    // The buttons in order (index 0 is the top one); null past the end. Keeps the cursor.
    PanelButton* button(std::int32_t index);

    bool columnLayout = false;
    std::int32_t buttonWidth = 0;
    std::int32_t nextX = 0;
    std::int32_t nextY = 0;
};

}  // namespace zavelle::ui
