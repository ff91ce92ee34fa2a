#pragma once
// The key/text table of the language in force. Texts are Windows-1252 byte strings; the
// toolkit backend converts them where it shows them (text/Cp1252.h). Showing the menu and
// the panel in the language is the window logic's (ui/Relabeller.h).
#include <string>
#include <string_view>
#include <vector>

namespace zavelle::ui {
class ButtonPanel;
}  // namespace zavelle::ui

namespace zavelle::platform {
class WindowSystem;
}

namespace zavelle::text {

// The two built-in tables: "|key|" key "|str|" text, repeated; 70 keys each, same order.
extern const char englishTable[];
extern const char swedishTable[];
// Index 0 English, index 1 Swedish.
extern const char* const textTables[2];

inline constexpr const char* kTranslationMissing = "[translation missing]";

// One parsed entry of a table string.
struct TextEntry {
    std::string key;
    std::string text;
};

// Parse a table string into its entries, in the order of the string. False when the
// string does not begin with "|key|" or an entry has no "|str|"; `out` is then empty.
bool parseTextTable(std::string_view table, std::vector<TextEntry>& out);

class TextTable {
  public:
    TextTable() = default;
    virtual ~TextTable() = default;
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    // Load the table string in place of the texts in force. A malformed table string
    // changes nothing and gives false.
    bool setLanguage(std::string_view table);
    // Forget every text: each key then reads "[translation missing]".
    void clear();

    // The text of `key` (byte-exact, brackets included), or "[translation missing]".
    // Never null; valid until the next setLanguage.
    const char* lookup(std::string_view key) const;
    const char* lookup(const char* key) const;

    // Number of entries of the language in force (0 before the first setLanguage).
    std::size_t size() const { return keys_.size(); }

  private:
    std::vector<std::string> keys_;   // in table order; a later duplicate wins
    std::vector<std::string> texts_;  // parallel to keys_
};

}  // namespace zavelle::text
