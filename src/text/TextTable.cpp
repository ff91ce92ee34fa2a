#include "text/TextTable.h"

#include <cstring>

namespace zavelle {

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
    window_ = window;
    // Menu access arrives with the window seam; until then only the panel is relabelled.
}

void TextTable::setPanel(ButtonPanel* panel) { panel_ = panel; }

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

void TextTable::relabelMenu() {}
void TextTable::restoreMenu() { savedMenuTexts_.clear(); }
void TextTable::relabelPanel() {}
void TextTable::restorePanel() {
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

}  // namespace zavelle
