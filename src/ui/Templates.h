#pragma once
// The program's menu and dialog templates, kept in one place: ids, kinds, texts (keys) and
// dialog-unit rectangles. Every backend builds its menus and dialogs from these.
#include "platform/DialogTemplate.h"
#include "platform/MenuTemplate.h"

namespace zavelle::ui {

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
