#pragma once
// The column of push buttons beside the picture, as start-up builds it: caption keys,
// commands and heights, top to bottom. The heights add up to the picture's 328 rows below
// the column's top at y = 2.
#include <cstdint>
#include <span>

namespace zavelle::ui {
class ButtonPanel;
}

namespace zavelle::shell {

struct PanelEntry {
    const char* caption;  // a text key; empty for the blank bottom button
    std::uint16_t command;
    std::int32_t height;
};

inline constexpr std::int32_t kPanelX = 441;
inline constexpr std::int32_t kPanelY = 2;
inline constexpr std::int32_t kPanelButtonWidth = 130;

std::span<const PanelEntry> panelTable();

// Lays `panel` out as a column at (kPanelX, kPanelY) and adds the buttons of panelTable().
void buildPanel(ui::ButtonPanel& panel);

}  // namespace zavelle::shell
