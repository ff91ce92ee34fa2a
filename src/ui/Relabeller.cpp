/*
 * Switches the menu and the panel captions between keys and translated texts. A language change
 * puts the keys back, loads the new table and then translates. The menu can get its keys from its
 * template, but a button has just one caption, so its key is saved here while a translation covers
 * it.
 */
#include "ui/Relabeller.h"

#include "platform/WindowSystem.h"
#include "text/TextTable.h"
#include "ui/ButtonPanel.h"
#include "ui/MenuModel.h"
#include "ui/PanelButton.h"

namespace zavelle::ui {

void Relabeller::attachMenu(MenuModel* menu, platform::WindowSystem* window) {
    if (menu && !menu->empty()) restoreAll(true);  // through the menu attached so far
    menu_ = menu;
    window_ = window;
}

void Relabeller::setPanel(ButtonPanel* panel) { panel_ = panel; }

bool Relabeller::setLanguage(std::string_view table) {
    std::vector<text::TextEntry> entries;
    // A trial parse whose entries are dropped: a bad table is refused before any label is touched.
    if (!text::parseTextTable(table, entries)) return false;
    // The keys are not shown at this point; the finished menu is shown once at the end.
    restoreAll(false);
    texts_.setLanguage(table);
    relabelMenu();
    relabelPanel();
    if (window_ && menu_ && !menu_->empty()) window_->showMenu(menu_->menu());
    return true;
}

void Relabeller::relabelMenu() {
    if (!menu_ || menu_->empty()) return;
    menu_->translate([this](const char* key) { return std::string(texts_.lookup(key)); });
    menuRelabelled_ = true;
}

void Relabeller::restoreMenu(bool show) {
    if (!menuRelabelled_ || !menu_) return;
    menu_->showKeys();
    menuRelabelled_ = false;
    if (show && window_) window_->showMenu(menu_->menu());
}

void Relabeller::relabelPanel() {
    if (!panel_) return;
    // Without this, a second call would save translated captions as if they were keys.
    restorePanel();
    for (std::int32_t i = 0; PanelButton* button = panel_->button(i); ++i) {
        if (button->getCaption()[0] == '\0') continue;  // the blank button stays blank
        savedCaptions_.push_back({i, button->getCaption()});
        // The key is read from the saved copy, not from the caption that is being replaced.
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

void Relabeller::restoreAll(bool showMenu) {
    restoreMenu(showMenu);
    restorePanel();
    texts_.clear();
    savedCaptions_.clear();
}

// For 0, a malformed Swedish table leaves the English one in force, since a refused table changes
// nothing.
void selectStoredLanguage(Relabeller& labels, std::int32_t setting) {
    labels.setLanguage(text::englishTable);
    if (setting == 0) labels.setLanguage(text::swedishTable);
    if (setting == 1) labels.setLanguage(text::englishTable);
}

}  // namespace zavelle::ui
