/*
 * Checks typed fields in the order given and stops at the first whose text the dialog reports as
 * unsendable, so one call shows at most one message box.
 */
#include "online/TypedFields.h"

#include <string>

#include "text/TextTable.h"

namespace zavelle::online {

bool typedFieldsSendable(platform::Dialog& dialog, const text::TextTable& texts,
                         std::initializer_list<TypedField> fields) {
    for (const TypedField& field : fields) {
        if (!dialog.controlHasUnsendableText(field.control)) continue;
        // The frame's text without the colon that ends some of them.
        std::string label = texts.lookup(field.labelKey);
        while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
        // The label stands between two table texts, so a frame text such as "Name: " is shown as
        // "Name".
        dialog.messageBox(std::string(texts.lookup("[field_chars_begin]")) + label +
                              texts.lookup("[field_chars_end]"),
                          texts.lookup("[field_chars_head]"), platform::MessageButtons::Ok);
        return false;
    }
    return true;
}

}  // namespace zavelle::online
