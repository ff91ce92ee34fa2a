#pragma once
// An in-memory extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items)
// built from one of the program's shared templates, for DialogBoxIndirectParam. Positions
// stay in dialog units; the system turns them into pixels by the template's font.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/DialogTemplate.h"
#include "platform/MenuTemplate.h"

namespace zavelle::platform::win32 {

// The window style a control of the template gets.
DWORD controlStyle(const ControlTemplate& control);
// The predefined window class atom of a control: 0x0080 button, 0x0081 edit, 0x0082 static.
WORD controlClassAtom(ControlKind kind);
// The dialog's own style: a popup with caption and modal frame, the system menu (close
// box) when the template has one, and the template's font.
DWORD dialogStyle(const DialogTemplate& dialog);

// The template's words, DWORD-aligned where the format asks for it; the title and every
// control text already in UTF-16.
std::vector<WORD> buildDialogTemplate(const DialogTemplate& dialog);

}  // namespace zavelle::platform::win32
