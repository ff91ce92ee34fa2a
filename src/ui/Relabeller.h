#pragma once
// The main window's menu and the side panel's captions in the language in force: they are
// built with text keys, each switch puts the keys back and shows the texts of the new table.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zavelle::platform {
class WindowSystem;
}
namespace zavelle::text {
class TextTable;
}

namespace zavelle::ui {

class ButtonPanel;
class MenuModel;

class Relabeller {
  public:
    explicit Relabeller(text::TextTable& texts) : texts_(texts) {}
    // Touches neither window nor panel: at shut-down they may be gone already.
    ~Relabeller() = default;
    Relabeller(const Relabeller&) = delete;
    Relabeller& operator=(const Relabeller&) = delete;

    // The menu that is relabelled, and the window system that renders it (either may be
    // null). If it is a menu, whatever was relabelled before gets its keys back first (and is
    // shown so), and the texts are forgotten.
    void attachMenu(MenuModel* menu, platform::WindowSystem* window);
    // The panel whose button captions are keys; null detaches.
    void setPanel(ButtonPanel* panel);

    // Put menu and captions back to keys, load the table string, translate menu and
    // captions anew and show the menu. A malformed table string changes nothing and gives
    // false.
    bool setLanguage(std::string_view table);

    text::TextTable& texts() { return texts_; }

  private:
    struct SavedCaption {
        std::int32_t button;  // index in the panel
        std::string caption;  // its key
    };

    void relabelMenu();
    void restoreMenu(bool show);
    void relabelPanel();
    void restorePanel();
    void restoreAll(bool showMenu);

    text::TextTable& texts_;
    MenuModel* menu_ = nullptr;
    platform::WindowSystem* window_ = nullptr;
    bool menuRelabelled_ = false;
    ButtonPanel* panel_ = nullptr;
    bool panelRelabelled_ = false;
    std::vector<SavedCaption> savedCaptions_;  // non-empty button captions in panel order
};

// Start-up language choice from the stored "language" setting: English first, then
// Swedish for 0 or English again for 1; any other value leaves English in force.
void selectStoredLanguage(Relabeller& labels, std::int32_t setting);

}  // namespace zavelle::ui
