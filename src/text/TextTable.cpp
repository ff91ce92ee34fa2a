#include "text/TextTable.h"

#include <cstring>

#include "ui/ButtonPanel.h"
#include "ui/PanelButton.h"
#include "platform/WindowSystem.h"

namespace zavelle::text {

namespace {
constexpr std::string_view kKeyMarker = "|key|";
constexpr std::string_view kStrMarker = "|str|";
}  // namespace

bool parseTextTable(std::string_view table, std::vector<TextEntry>& out) {
    out.clear();
    if (table.substr(0, kKeyMarker.size()) != kKeyMarker) return false;
    std::size_t p = 0;
    while (true) {
        const std::size_t keyStart = p + kKeyMarker.size();
        const std::size_t str = table.find(kStrMarker, keyStart);
        if (str == std::string_view::npos) {
            out.clear();
            return false;
        }
        const std::size_t textStart = str + kStrMarker.size();
        const std::size_t next = table.find(kKeyMarker, textStart);
        const std::size_t textEnd = next == std::string_view::npos ? table.size() : next;
        out.push_back({std::string(table.substr(keyStart, str - keyStart)),
                       std::string(table.substr(textStart, textEnd - textStart))});
        if (next == std::string_view::npos) return true;
        p = next;
    }
}

TextTable::~TextTable() {
    destroying_ = true;
    restoreAll();
}

void TextTable::attachWindow(platform::WindowSystem* window) {
    if (window && window->menuItemCount(platform::kMenuBar) >= 0) {
        restoreAll();  // through the window attached so far
        window_ = window;
        hasMenu_ = true;
        return;
    }
    window_ = window;
}

void TextTable::setPanel(ui::ButtonPanel* panel) { panel_ = panel; }

bool TextTable::setLanguage(std::string_view table) {
    std::vector<TextEntry> entries;
    if (!parseTextTable(table, entries)) return false;
    restoreAll();
    keys_.reserve(entries.size());
    texts_.reserve(entries.size());
    for (TextEntry& e : entries) {
        keys_.push_back(std::move(e.key));
        texts_.push_back(std::move(e.text));
    }
    relabelMenu();
    relabelPanel();
    if (window_) window_->drawMenuBar();
    return true;
}

const char* TextTable::lookup(std::string_view key) const {
    // From the end of the table string, so that of two equal keys the later one wins.
    for (std::size_t i = keys_.size(); i-- > 0;) {
        if (keys_[i] == key) return texts_[i].c_str();
    }
    return kTranslationMissing;
}

const char* TextTable::lookup(const char* key) const {
    return lookup(key ? std::string_view(key) : std::string_view());
}

bool TextTable::menuValid() const {
    return !destroying_ && hasMenu_ && window_ && window_->menuItemCount(platform::kMenuBar) >= 0;
}

void TextTable::relabelMenu() {
    if (!menuValid()) return;
    restoreMenu();
    using platform::kMenuBar;
    const int count = window_->menuItemCount(kMenuBar);
    for (int pos = 0; pos < count; ++pos) {
        savedMenuTexts_.push_back(window_->menuItemText(kMenuBar, pos));
        const std::string& own = savedMenuTexts_.back();
        const auto id = static_cast<std::uint16_t>(window_->menuItemId(kMenuBar, pos));
        // The one blank entry of the menu bar stays blank.
        window_->modifyMenuItem(kMenuBar, pos, id, own == " " ? std::string(" ") : lookup(own));
        const platform::MenuHandle sub = window_->subMenu(kMenuBar, pos);
        if (sub == platform::kNoMenu) continue;
        const int subCount = window_->menuItemCount(sub);
        for (int item = 0; item < subCount; ++item) {
            savedMenuTexts_.push_back(window_->menuItemText(sub, item));
            const auto subId = static_cast<std::uint16_t>(window_->menuItemId(sub, item));
            window_->modifyMenuItem(sub, item, subId, lookup(savedMenuTexts_.back()));
        }
    }
}

void TextTable::restoreMenu() {
    if (!menuValid() || savedMenuTexts_.empty()) {
        if (destroying_) savedMenuTexts_.clear();
        return;
    }
    using platform::kMenuBar;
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

void TextTable::relabelPanel() {
    if (!panel_) return;
    restorePanel();
    for (std::int32_t i = 0; ui::PanelButton* button = panel_->button(i); ++i) {
        if (button->getCaption()[0] == '\0') continue;  // the blank button stays blank
        savedCaptions_.push_back({i, button->getCaption()});
        button->setCaption(lookup(savedCaptions_.back().caption));
    }
    panelRelabelled_ = true;
}

void TextTable::restorePanel() {
    if (!panelRelabelled_ || !panel_) return;
    if (!destroying_) {
        // By the button each key was taken from: a text may be empty, so the buttons with
        // a non-empty caption now need not be the ones that had a key.
        for (const SavedCaption& saved : savedCaptions_) {
            if (ui::PanelButton* button = panel_->button(saved.button)) {
                button->setCaption(saved.caption.c_str());
            }
        }
    }
    savedCaptions_.clear();
    panelRelabelled_ = false;
}

void selectStoredLanguage(TextTable& table, std::int32_t setting) {
    table.setLanguage(englishTable);
    if (setting == 0) table.setLanguage(swedishTable);
    if (setting == 1) table.setLanguage(englishTable);
}

void TextTable::restoreAll() {
    restoreMenu();
    restorePanel();
    keys_.clear();
    texts_.clear();
    savedMenuTexts_.clear();
    savedCaptions_.clear();
}

}  // namespace zavelle::text
