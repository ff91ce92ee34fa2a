#pragma once
// The key/text table of the language in force, and the relabelling of the main window's
// menu and the side panel's buttons from keys into texts (and back, on the next switch).
// Texts are Windows-1252 byte strings; the toolkit backend converts them where it shows
// them (text/Cp1252.h).
#include <cstdint>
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
    virtual ~TextTable();
    TextTable(const TextTable&) = delete;
    TextTable& operator=(const TextTable&) = delete;

    // The window whose menu bar is relabelled; null detaches. If it has a menu, whatever
    // was relabelled before is restored first.
    void attachWindow(platform::WindowSystem* window);
    // The panel whose button captions are keys; null detaches.
    void setPanel(ui::ButtonPanel* panel);

    // Put menu and captions back to keys, load the table string, translate menu and
    // captions anew and redraw the menu bar. A malformed table string changes nothing and
    // gives false.
    bool setLanguage(std::string_view table);

    // The text of `key` (byte-exact, brackets included), or "[translation missing]".
    // Never null; valid until the next setLanguage.
    const char* lookup(std::string_view key) const;
    const char* lookup(const char* key) const;

    // Number of entries of the language in force (0 before the first setLanguage).
    std::size_t size() const { return keys_.size(); }

  private:
    struct SavedCaption {
        std::int32_t button;  // index in the panel
        std::string caption;  // its key
    };

    bool menuValid() const;
    void relabelMenu();
    void restoreMenu();
    void relabelPanel();
    void restorePanel();
    void restoreAll();

    platform::WindowSystem* window_ = nullptr;
    bool hasMenu_ = false;
    ui::ButtonPanel* panel_ = nullptr;
    bool panelRelabelled_ = false;
    bool destroying_ = false;
    std::vector<std::string> keys_;            // in table order; a later duplicate wins
    std::vector<std::string> texts_;           // parallel to keys_
    std::vector<std::string> savedMenuTexts_;  // menu entry texts (keys) in walk order
    std::vector<SavedCaption> savedCaptions_;  // non-empty button captions in panel order
};

// Start-up language choice from the stored "language" setting: English first, then
// Swedish for 0 or English again for 1; any other value leaves English in force.
void selectStoredLanguage(TextTable& table, std::int32_t setting);

}  // namespace zavelle::text
