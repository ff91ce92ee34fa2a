#pragma once
// Seam: the shape of a dialog template (ids, kinds, texts and dialog-unit rectangles), from
// which a dialog system builds a modal dialog, and the well-known button ids. The program's
// own dialogs are data kept in ui/Templates.
#include <cstdint>
#include <span>

namespace zavelle::platform {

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

    // The control with this id, or null.
    const ControlTemplate* control(int controlId) const {
        for (const ControlTemplate& c : controls)
            if (c.id == controlId) return &c;
        return nullptr;
    }
};

// Well-known control and command ids.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;  // also what ESC and the close box send
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

}  // namespace zavelle::platform
