/*
 * Keeps a menu as flat lists of entries, found by handle and position. build() copies a template
 * into the lists; lookups of single entries go through entry(), which turns a bad handle or
 * position into null.
 */
#include "ui/MenuModel.h"

namespace zavelle::ui {

void MenuModel::build(const platform::MenuTemplate* menu) {
    menus_.clear();
    if (menu) add(menu->items);
}

// Appends the menu, then its drop-downs depth first.
void MenuModel::add(std::span<const platform::MenuItemTemplate> items) {
    // Kept as an index, since the recursive call can grow menus_ and move its lists, which would
    // break a reference.
    const std::size_t handle = menus_.size();
    menus_.emplace_back();
    for (const platform::MenuItemTemplate& t : items) {
        Entry entry{t.text, t.id, t.grayed, platform::kNoMenu};
        if (!t.items.empty()) {
            entry.id = 0;
            // The next free index is the one the call below takes: a bar whose first drop-down
            // holds one nested menu gets handles 1 and 2 for these, and 3 for its second
            // drop-down.
            entry.sub = static_cast<platform::MenuHandle>(menus_.size());
            add(t.items);
        }
        menus_[handle].push_back(entry);
    }
}

const MenuModel::Entry* MenuModel::entry(platform::MenuHandle menu, int position) const {
    if (menu < 0 || static_cast<std::size_t>(menu) >= menus_.size()) return nullptr;
    const auto& items = menus_[static_cast<std::size_t>(menu)];
    if (position < 0 || static_cast<std::size_t>(position) >= items.size()) return nullptr;
    return &items[static_cast<std::size_t>(position)];
}

int MenuModel::count(platform::MenuHandle menu) const {
    if (menu < 0 || static_cast<std::size_t>(menu) >= menus_.size()) return -1;
    return static_cast<int>(menus_[static_cast<std::size_t>(menu)].size());
}

std::string MenuModel::text(platform::MenuHandle menu, int position) const {
    const Entry* e = entry(menu, position);
    return e ? e->text : std::string();
}

int MenuModel::id(platform::MenuHandle menu, int position) const {
    const Entry* e = entry(menu, position);
    if (!e || e->sub != platform::kNoMenu) return -1;
    return e->id;
}

bool MenuModel::modify(platform::MenuHandle menu, int position, std::uint16_t id,
                       const std::string& text) {
    auto* e = const_cast<Entry*>(entry(menu, position));
    if (!e) return false;
    e->text = text;
    // A drop-down keeps id 0, whatever id the caller passes.
    if (e->sub == platform::kNoMenu) e->id = id;
    e->grayed = false;
    return true;
}

platform::MenuHandle MenuModel::subMenu(platform::MenuHandle menu, int position) const {
    const Entry* e = entry(menu, position);
    return e ? e->sub : platform::kNoMenu;
}

}  // namespace zavelle::ui
