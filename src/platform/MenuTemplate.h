#pragma once
// Seam: the shape of a menu template, and the menu as data that a window system renders.
// The program's own menu (its entries, keys and ids) is data kept in ui/Templates; the core
// holds the menu in force (ui::MenuModel) and hands it to the window system.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zavelle::platform {

// One menu entry: a command entry (id, no items) or a drop-down (items, id 0). Command
// entries of one drop-down that share a radio group (not 0) show which one of them is in
// force, with a mark; choosing one moves the mark.
struct MenuItemTemplate {
    const char* text;  // a text key, or " " for the greyed placeholder
    std::uint16_t id;
    bool grayed = false;
    std::span<const MenuItemTemplate> items = {};
    int radioGroup = 0;
};

struct MenuTemplate {
    int id;
    std::span<const MenuItemTemplate> items;  // the menu bar's entries, left to right
};

// One entry of the menu in force: a command entry (its command id, no items) or a drop-down
// (id 0, its items). Texts are Windows-1252. A radio entry (radioGroup not 0) is marked when
// it is the one of its group in force.
struct MenuItem {
    std::string text;
    std::uint16_t id = 0;
    bool grayed = false;
    int radioGroup = 0;
    bool checked = false;
    std::vector<MenuItem> items;
};

// The menu bar's entries, left to right.
struct Menu {
    std::vector<MenuItem> items;
};

}  // namespace zavelle::platform
