/*
 * Translates the menu and the button captions in place and remembers the keys it replaced, so that
 * the next switch can start from the keys again. setLanguage() checks the table, restores the
 * keys, loads the texts and relabels both. Menu keys are saved without a position, so
 * relabelMenu() and restoreMenu() must walk the entries in the same order, and the menu's layout
 * must not change between them.
 */
#include "ui/Relabeller.h"

#include "platform/WindowSystem.h"
#include "text/TextTable.h"
#include "ui/ButtonPanel.h"
#include "ui/PanelButton.h"

namespace zavelle::ui {

using platform::kMenuBar;

void Relabeller::attachWindow(platform::WindowSystem* window) {
    if (window && window->menuItemCount(kMenuBar) >= 0) {
        restoreAll();  // through the window attached so far
        window_ = window;
        hasMenu_ = true;
        return;
    }
    // Without a menu the saved keys stay as they are; menuValid() checks the window anew before
    // each use.
    window_ = window;
}

void Relabeller::setPanel(ButtonPanel* panel) { panel_ = panel; }

bool Relabeller::setLanguage(std::string_view table) {
    // Parsed here only as a test, because restoreAll() below already clears the texts in force.
    std::vector<text::TextEntry> entries;
    if (!text::parseTextTable(table, entries)) return false;
    restoreAll();
    texts_.setLanguage(table);
    relabelMenu();
    relabelPanel();
    if (window_) window_->drawMenuBar();
    return true;
}

bool Relabeller::menuValid() const {
    return hasMenu_ && window_ && window_->menuItemCount(kMenuBar) >= 0;
}

void Relabeller::relabelMenu() {
    if (!menuValid()) return;
    restoreMenu();
    const int count = window_->menuItemCount(kMenuBar);
    for (int pos = 0; pos < count; ++pos) {
        savedMenuTexts_.push_back(window_->menuItemText(kMenuBar, pos));
        // This reference holds only until the next push_back, so the drop-down loop must not use
        // it.
        const std::string& own = savedMenuTexts_.back();
        // A drop-down's id of -1 becomes 65535 here; MenuModel::modify() ignores it for such
        // entries.
        const auto id = static_cast<std::uint16_t>(window_->menuItemId(kMenuBar, pos));
        // The one blank entry of the menu bar stays blank.
        window_->modifyMenuItem(kMenuBar, pos, id,
                                own == " " ? std::string(" ") : texts_.lookup(own));
        const platform::MenuHandle sub = window_->subMenu(kMenuBar, pos);
        if (sub == platform::kNoMenu) continue;
        const int subCount = window_->menuItemCount(sub);
        for (int item = 0; item < subCount; ++item) {
            savedMenuTexts_.push_back(window_->menuItemText(sub, item));
            const auto subId = static_cast<std::uint16_t>(window_->menuItemId(sub, item));
            window_->modifyMenuItem(sub, item, subId, texts_.lookup(savedMenuTexts_.back()));
        }
    }
}

void Relabeller::restoreMenu() {
    if (!menuValid() || savedMenuTexts_.empty()) return;
    // With three entries in the first drop-down, key 0 goes to the first bar entry, keys 1 to 3 to
    // that drop-down and key 4 to the second bar entry.
    std::size_t next = 0;
    auto restore = [&](platform::MenuHandle menu, int pos) {
        if (next >= savedMenuTexts_.size()) return;
        const auto id = static_cast<std::uint16_t>(window_->menuItemId(menu, pos));
        window_->modifyMenuItem(menu, pos, id, savedMenuTexts_[next++]);
    };
    const int count = window_->menuItemCount(kMenuBar);
    for (int pos = 0; pos < count; ++pos) {
        restore(kMenuBar, pos);
        const platform::MenuHandle sub = window_->subMenu(kMenuBar, pos);
        if (sub == platform::kNoMenu) continue;
        const int subCount = window_->menuItemCount(sub);
        for (int item = 0; item < subCount; ++item) restore(sub, item);
    }
    savedMenuTexts_.clear();
}

void Relabeller::relabelPanel() {
    if (!panel_) return;
    restorePanel();
    for (std::int32_t i = 0; PanelButton* button = panel_->button(i); ++i) {
        if (button->getCaption()[0] == '\0') continue;  // the blank button stays blank
        // Copied first, because setCaption() overwrites the buffer that getCaption() points to.
        savedCaptions_.push_back({i, button->getCaption()});
        button->setCaption(texts_.lookup(savedCaptions_.back().caption));
    }
    panelRelabelled_ = true;
}

void Relabeller::restorePanel() {
    if (!panelRelabelled_ || !panel_) return;
    // By the button each key was taken from: a text may be empty, so the buttons with a
    // non-empty caption now need not be the ones that had a key.
    for (const SavedCaption& saved : savedCaptions_) {
        if (PanelButton* button = panel_->button(saved.button)) {
            button->setCaption(saved.caption.c_str());
        }
    }
    savedCaptions_.clear();
    panelRelabelled_ = false;
}

void Relabeller::restoreAll() {
    restoreMenu();
    restorePanel();
    texts_.clear();
    // restoreMenu() and restorePanel() may have returned early; keys left over must not reach
    // another menu or panel.
    savedMenuTexts_.clear();
    savedCaptions_.clear();
}

void selectStoredLanguage(Relabeller& labels, std::int32_t setting) {
    // Loaded first, so that English stays in force if the Swedish table is refused.
    labels.setLanguage(text::englishTable);
    if (setting == 0) labels.setLanguage(text::swedishTable);
    if (setting == 1) labels.setLanguage(text::englishTable);
}

}  // namespace zavelle::ui
