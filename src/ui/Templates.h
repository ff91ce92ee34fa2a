#pragma once
// The program's menu and dialog templates, kept in one place: ids, kinds, texts (keys) and
// dialog-unit rectangles. Every backend builds its menus and dialogs from these.
#include <cstdint>

#include "platform/DialogTemplate.h"
#include "platform/MenuTemplate.h"

namespace zavelle::ui {

// The id of the greyed placeholder entry of the menu bar (it sends no command).
inline constexpr std::uint16_t kPlaceholderItemId = 65535;

inline constexpr int kMainMenuId = 128;
inline constexpr int kInfoDialogId = 129;
inline constexpr int kRegistrationDialogId = 131;
inline constexpr int kRegisterQueryDialogId = 135;
inline constexpr int kSendGameDialogId = 380;

// Menu 128.
const platform::MenuTemplate& mainMenuTemplate();
// Dialogs 129, 131, 135, 380; null for any other id.
const platform::DialogTemplate* dialogTemplate(int id);

}  // namespace zavelle::ui
