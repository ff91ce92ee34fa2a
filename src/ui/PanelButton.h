#pragma once
// One push button of the side panel. A scene node only for its position and reference
// count: never placed on a Screen, never drawn.
#include <cstdint>

#include "engine/SceneNode.h"
#include "platform/WindowSystem.h"

namespace zavelle::ui {

class PanelButton : public engine::SceneNode {
  public:
    static constexpr int kCaptionCapacity = 50;  // bytes, with the terminating NUL

    PanelButton(const char* caption, std::int32_t commandId);
    ~PanelButton() override = default;

    // A text of 50 bytes or more shows "caption to long". Updates the window if it exists.
    void setCaption(const char* text);
    const char* getCaption() const { return caption; }
    void setSize(std::int32_t w, std::int32_t h);
    // Creates the child button in `parent`'s client area at the node's position.
    void createWindow(platform::WindowHandle parent);
    // Moves the button to its own position plus (x0, y0), once its window exists.
    void placeAt(std::int32_t x0, std::int32_t y0);

    char caption[kCaptionCapacity] = {};
    platform::WindowHandle parentWindow = nullptr;
    platform::ButtonHandle buttonWindow = 0;
    std::int32_t command = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool multiline = false;
};

}  // namespace zavelle::ui
