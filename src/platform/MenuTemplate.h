#pragma once
// Seam: the shape of a menu template, from which a window system builds its menu bar. The
// program's own menu (its entries, keys and ids) is data kept in ui/Templates.
#include <cstdint>
#include <span>

namespace zavelle::platform {

// One menu entry: a command entry (id, no items) or a drop-down (items, id 0).
struct MenuItemTemplate {
    const char* text;  // a text key, or " " for the greyed placeholder
    std::uint16_t id;
    bool grayed = false;
    std::span<const MenuItemTemplate> items = {};
};

struct MenuTemplate {
    int id;
    std::span<const MenuItemTemplate> items;  // the menu bar's entries, left to right
};

}  // namespace zavelle::platform
