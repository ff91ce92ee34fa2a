#pragma once
// The program's menu and dialog templates, kept in one place: ids, kinds, texts (keys) and
// dialog-unit rectangles. Every backend builds its menus and dialogs from these.
#include <cstdint>
#include <span>

namespace zavelle::platform {

// One menu entry: a command entry (id, no items) or a drop-down (items, id 0). Command
// entries of one drop-down that share a radio group (not 0) show which one of them is in
// force, with a mark; choosing one moves the mark.
struct MenuItemTemplate {
    const char* text;  // a text key, or " " for the greyed placeholder
    std::uint16_t id;
    bool grayed = false;
    std::span<const MenuItemTemplate> items = {};
    int radioGroup = 0;
};

// The radio groups of the Settings and Language menus.
inline constexpr int kMusicGroup = 1;
inline constexpr int kEffectsGroup = 2;
inline constexpr int kLanguageGroup = 3;

struct MenuTemplate {
    int id;
    std::span<const MenuItemTemplate> items;  // the menu bar's entries, left to right
};

enum class ControlKind { Static, GroupBox, Edit, PushButton, DefaultPushButton };

// Style bits of a control.
enum ControlStyle : std::uint32_t {
    kMultiLine = 1u << 0,
    kReadOnly = 1u << 1,
    kBorder = 1u << 2,
    kTabStop = 1u << 3,
    kVScroll = 1u << 4,
    kAutoHScroll = 1u << 5,
    kPassword = 1u << 6,
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    int x, y, width, height;  // dialog units
    const char* text;         // template text (a key, or the template's own placeholder)
    std::uint32_t style = 0;
};

struct DialogTemplate {
    int id;
    const char* title;  // empty in every template: the controller sets it
    const char* fontName;
    int fontPoints;
    int width, height;  // dialog units
    bool systemMenu;    // a close box
    std::span<const ControlTemplate> controls;

    const ControlTemplate* control(int controlId) const;
};

// Well-known control and command ids.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;  // also what ESC and the close box send
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

inline constexpr int kMainMenuId = 128;
inline constexpr int kInfoDialogId = 129;
inline constexpr int kRegistrationDialogId = 131;
inline constexpr int kRegisterQueryDialogId = 135;
inline constexpr int kSendGameDialogId = 380;

// Menu 128.
const MenuTemplate& mainMenuTemplate();
// Dialogs 129, 131, 135, 380; null for any other id.
const DialogTemplate* dialogTemplate(int id);

}  // namespace zavelle::platform
