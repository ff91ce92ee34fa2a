#pragma once
// The check before a dialog sends what was typed: the game sends Windows-1252 text, and a
// character without a byte there (an emoji, a CJK or Hebrew letter) would go out as '?'.
#include <initializer_list>

#include "platform/DialogSystem.h"

namespace zavelle::text {
class TextTable;
}

namespace zavelle::online {

struct TypedField {
    int control;
    const char* labelKey;  // the text key of the field's frame, naming it to the player
};

// True when every field can be sent as typed. Otherwise a message box owned by the dialog
// names the first field that cannot, and false: the caller sends nothing.
bool typedFieldsSendable(platform::Dialog& dialog, const text::TextTable& texts,
                         std::initializer_list<TypedField> fields);

}  // namespace zavelle::online
