/*
 * Turns a constant menu template into an editable tree of entries and keeps the two paired by
 * position. build() copies the template, translate() and showKeys() walk both trees side by side
 * to rewrite texts, and check() moves radio marks inside one drop-down. Once built, entries change
 * only in text, grey state and mark, so the pairing holds until the next build().
 */
#include "ui/MenuModel.h"

#include <span>

namespace zavelle::ui {

namespace {

std::vector<platform::MenuItem> itemsOf(std::span<const platform::MenuItemTemplate> items) {
    std::vector<platform::MenuItem> out;
    for (const platform::MenuItemTemplate& t : items) {
        platform::MenuItem item;
        item.text = t.text;
        item.grayed = t.grayed;
        // Only an entry without sub-entries takes an id and a radio group; the searches below rely
        // on the same test to tell commands from headings.
        if (t.items.empty()) {
            item.id = t.id;
            item.radioGroup = t.radioGroup;
        } else {
            item.items = itemsOf(t.items);
        }
        out.push_back(std::move(item));
    }
    return out;
}

// Each entry with its template entry, the menu bar's first; `bar` tells which those are.
template <class Visit>
void walk(std::vector<platform::MenuItem>& items,
          std::span<const platform::MenuItemTemplate> templates, bool bar, const Visit& visit) {
    for (std::size_t i = 0; i < items.size() && i < templates.size(); ++i) {
        visit(items[i], templates[i], bar);
        walk(items[i].items, templates[i].items, false, visit);
    }
}

platform::MenuItem* findIn(std::vector<platform::MenuItem>& items, std::uint16_t id) {
    for (platform::MenuItem& item : items) {
        if (item.items.empty() && item.id == id) return &item;
        if (platform::MenuItem* found = findIn(item.items, id)) return found;
    }
    return nullptr;
}

// The drop-down (or the menu bar) holding the command entry `id`.
std::vector<platform::MenuItem>* holderOf(std::vector<platform::MenuItem>& items,
                                          std::uint16_t id) {
    for (platform::MenuItem& item : items) {
        if (item.items.empty() && item.id == id) return &items;
        if (auto* found = holderOf(item.items, id)) return found;
    }
    return nullptr;
}

}  // namespace

// The template is kept by pointer for later walks, so it must outlive its use here.
void MenuModel::build(const platform::MenuTemplate* menu) {
    template_ = menu;
    menu_.items = menu ? itemsOf(menu->items) : std::vector<platform::MenuItem>{};
}

const platform::MenuItem* MenuModel::find(std::uint16_t id) const {
    // The cast is only to share findIn, which changes nothing; the result is const again.
    return findIn(const_cast<std::vector<platform::MenuItem>&>(menu_.items), id);
}

void MenuModel::translate(const std::function<std::string(const char* key)>& lookup) {
    if (!template_) return;
    walk(menu_.items, template_->items, true,
         [&](platform::MenuItem& item, const platform::MenuItemTemplate& t, bool bar) {
             // The test reads the template's text, not the entry's, so it holds however often the
             // menu is translated.
             item.text = bar && std::string_view(t.text) == " " ? std::string(" ") : lookup(t.text);
             item.grayed = false;
         });
}

void MenuModel::showKeys() {
    if (!template_) return;
    walk(menu_.items, template_->items, true,
         [](platform::MenuItem& item, const platform::MenuItemTemplate& t, bool) {
             item.text = t.text;
             item.grayed = false;
         });
}

std::vector<const platform::MenuItem*> MenuModel::check(std::uint16_t id) {
    std::vector<const platform::MenuItem*> changed;
    std::vector<platform::MenuItem>* holder = holderOf(menu_.items, id);
    if (!holder) return changed;
    const platform::MenuItem* target = findIn(*holder, id);
    const int group = target ? target->radioGroup : 0;
    if (group == 0) return changed;
    for (platform::MenuItem& item : *holder) {
        if (!item.items.empty() || item.radioGroup != group) continue;
        // With "music on" marked, checking "music off" clears the first and sets the second, and
        // both are returned; a repeat returns none.
        const bool mark = item.id == id;
        if (item.checked == mark) continue;
        item.checked = mark;
        // These pointers lead into the held entries and last only until build() replaces them.
        changed.push_back(&item);
    }
    return changed;
}

}  // namespace zavelle::ui
