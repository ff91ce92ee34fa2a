/*
 * A marked-up table string is cut into key and text pairs, which are then kept in two parallel
 * vectors for lookup. Parsing finishes before the stored pairs are touched, so a bad table leaves
 * the language in force as it was.
 */
#include "text/TextTable.h"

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
        // The last text runs to the end of the table. "|key|a|str|b|key|c|str|d" gives a with b,
        // then c with d.
        const std::size_t textEnd = next == std::string_view::npos ? table.size() : next;
        out.push_back({std::string(table.substr(keyStart, str - keyStart)),
                       std::string(table.substr(textStart, textEnd - textStart))});
        if (next == std::string_view::npos) return true;
        p = next;
    }
}

bool TextTable::setLanguage(std::string_view table) {
    // Parsed into a local list first, since parseTextTable empties its output on failure.
    std::vector<TextEntry> entries;
    if (!parseTextTable(table, entries)) return false;
    clear();
    keys_.reserve(entries.size());
    texts_.reserve(entries.size());
    for (TextEntry& e : entries) {
        keys_.push_back(std::move(e.key));
        texts_.push_back(std::move(e.text));
    }
    return true;
}

void TextTable::clear() {
    keys_.clear();
    texts_.clear();
}

const char* TextTable::lookup(std::string_view key) const {
    // From the end of the table string, so that of two equal keys the later one wins.
    for (std::size_t i = keys_.size(); i-- > 0;) {
        // Points into texts_, so clear ends its validity as well.
        if (keys_[i] == key) return texts_[i].c_str();
    }
    return kTranslationMissing;
}

const char* TextTable::lookup(const char* key) const {
    // A null key is looked up as the empty key, because a string_view must not be built from null.
    return lookup(key ? std::string_view(key) : std::string_view());
}

}  // namespace zavelle::text
