#pragma once
// The menu by position, as a window system keeps it for the window logic: the menu bar
// (handle 0) and its drop-downs (handles from 1, depth first), each a list of entries with
// their text, command id and greying. A toolkit backend shows what it holds; the headless
// one holds nothing else.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/MenuTemplate.h"
#include "platform/WindowSystem.h"

namespace zavelle::ui {

class MenuModel {
  public:
    struct Entry {
        std::string text;  // Windows-1252
        int id = 0;        // the command; 0 for a drop-down
        bool grayed = false;
        platform::MenuHandle sub = platform::kNoMenu;  // the drop-down's own handle
    };

    // The entries of `menu` (null: no menu at all), in place of what was held.
    void build(const platform::MenuTemplate* menu);

    // The window system's menu operations (platform::WindowSystem), with their results.
    int count(platform::MenuHandle menu) const;  // -1 for no such menu
    std::string text(platform::MenuHandle menu, int position) const;
    int id(platform::MenuHandle menu, int position) const;  // -1 for a drop-down or none
    // The entry becomes an enabled entry with this text and, unless it is a drop-down, id.
    bool modify(platform::MenuHandle menu, int position, std::uint16_t id, const std::string& text);
    platform::MenuHandle subMenu(platform::MenuHandle menu, int position) const;

    // The entry at a position, or null.
    const Entry* entry(platform::MenuHandle menu, int position) const;

  private:
    void add(std::span<const platform::MenuItemTemplate> items);

    std::vector<std::vector<Entry>> menus_;  // index = handle
};

}  // namespace zavelle::ui
