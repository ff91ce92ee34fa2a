#pragma once
// The main window's menu in force, owned by the core: built from the template (every text a
// key), translated as a whole, its radio marks moved by command id. The window system only
// renders it (platform::WindowSystem::showMenu, updateMenuItem).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/MenuTemplate.h"

namespace zavelle::ui {

class MenuModel {
  public:
    // The entries of `menu` (null: no menu at all), in place of what was held.
    void build(const platform::MenuTemplate* menu);
    bool empty() const { return !template_; }
    const platform::Menu& menu() const { return menu_; }

    // The command entry with this id, or null.
    const platform::MenuItem* find(std::uint16_t id) const;

    // Every entry's text becomes `lookup(key)` of its template's key, except that the menu
    // bar's single-space entry stays blank; every entry is enabled from then on.
    void translate(const std::function<std::string(const char* key)>& lookup);
    // Every entry shows its key again (and stays enabled, as translated entries are).
    void showKeys();
    // Marks the radio entry `id` as the one of its group in force, the group's others not.
    // The entries whose mark changed, for the window system; none for an id that is no
    // radio entry.
    std::vector<const platform::MenuItem*> check(std::uint16_t id);

  private:
    const platform::MenuTemplate* template_ = nullptr;
    platform::Menu menu_;
};

}  // namespace zavelle::ui
