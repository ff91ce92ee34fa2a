/*
 * Serialises a DialogTemplate into the run of 16-bit words that Windows reads as an extended
 * dialog template. buildDialogTemplate writes the fixed header, the title and font, then one
 * record per control, with styles from dialogStyle and controlStyle and the class from
 * controlClassAtom. All of it goes through the local Words buffer, which knows nothing of fields,
 * so the order of the calls is the layout of the template.
 */
#include "platform/win32/DialogTemplateBuilder.h"

#include <string>

#include "platform/win32/WideText.h"

namespace zavelle::platform::win32 {

namespace {

// Append-only; its length is the current offset in words, which alignDword relies on.
class Words {
  public:
    void word(WORD w) { words_.push_back(w); }
    // Low half first, as a little-endian DWORD lies in memory: 0x80C80040 is stored as 0x0040,
    // 0x80C8.
    void dword(DWORD d) {
        word(static_cast<WORD>(d & 0xFFFF));
        word(static_cast<WORD>(d >> 16));
    }
    void text(const std::wstring& s) {
        for (const wchar_t c : s) word(static_cast<WORD>(c));
        word(0);
    }
    // Items start on DWORD boundaries of the whole template.
    void alignDword() {
        // An odd count ends 2 bytes past a boundary: 33 words are 66 bytes, and one zero word
        // makes 68.
        if (words_.size() % 2) word(0);
    }
    std::vector<WORD> take() { return std::move(words_); }

  private:
    std::vector<WORD> words_;
};

}  // namespace

WORD controlClassAtom(ControlKind kind) {
    switch (kind) {
        case ControlKind::Edit:
            return 0x0081;
        case ControlKind::Static:
            return 0x0082;
        // A group box is a window of the button class too; BS_GROUPBOX in controlStyle sets it
        // apart.
        case ControlKind::GroupBox:
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton:
            return 0x0080;
    }
    return 0x0082;
}

DWORD controlStyle(const ControlTemplate& c) {
    DWORD style = WS_CHILD | WS_VISIBLE;
    // The template's flags are the program's own bits, so each is translated, never copied into
    // the style.
    if (c.style & kTabStop) style |= WS_TABSTOP;
    if (c.style & kBorder) style |= WS_BORDER;
    if (c.style & kVScroll) style |= WS_VSCROLL;
    switch (c.kind) {
        case ControlKind::Static:
            style |= SS_LEFT;
            break;
        case ControlKind::GroupBox:
            style |= BS_GROUPBOX;
            break;
        case ControlKind::PushButton:
            style |= BS_PUSHBUTTON;
            break;
        case ControlKind::DefaultPushButton:
            style |= BS_DEFPUSHBUTTON;
            break;
        case ControlKind::Edit:
            style |= ES_LEFT;
            if (c.style & kMultiLine) style |= ES_MULTILINE;
            // Without ES_AUTOVSCROLL a multi-line edit takes no more lines than fit its height.
            if ((c.style & kMultiLine) && (c.style & kVScroll)) style |= ES_AUTOVSCROLL;
            if (c.style & kReadOnly) style |= ES_READONLY;
            if (c.style & kAutoHScroll) style |= ES_AUTOHSCROLL;
            if (c.style & kPassword) style |= ES_PASSWORD;
            break;
    }
    return style;
}

DWORD dialogStyle(const DialogTemplate& dialog) {
    // DS_SETFONT promises the size, weight, character set and face name written after the title.
    // Flag and fields must stay together, or the reader would misplace the first item.
    DWORD style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION;
    if (dialog.systemMenu) style |= WS_SYSMENU;
    return style;
}

std::vector<WORD> buildDialogTemplate(const DialogTemplate& dialog) {
    Words w;
    w.word(1);       // dlgVer
    w.word(0xFFFF);  // signature: the extended form
    w.dword(0);      // helpID
    w.dword(0);      // exStyle
    w.dword(dialogStyle(dialog));
    // Must equal the number of records the loop below writes.
    w.word(static_cast<WORD>(dialog.controls.size()));
    w.word(0);  // x, y: placed by the dialog system when it opens
    w.word(0);
    w.word(static_cast<WORD>(dialog.width));
    w.word(static_cast<WORD>(dialog.height));
    w.word(0);  // no menu
    w.word(0);  // the standard dialog class
    w.text(widen(dialog.title ? dialog.title : ""));
    w.word(static_cast<WORD>(dialog.fontPoints));
    w.word(FW_NORMAL);
    // Two byte fields share this word, italic in the low byte; DEFAULT_CHARSET is 1, so the word
    // is 0x0100.
    w.word(static_cast<WORD>(DEFAULT_CHARSET << 8));  // italic 0, character set
    w.text(widen(dialog.fontName ? dialog.fontName : "MS Shell Dlg"));
    for (const ControlTemplate& c : dialog.controls) {
        // The strings before an item can end on any word, so padding is decided afresh for each
        // one.
        w.alignDword();
        w.dword(0);  // helpID
        w.dword(0);  // exStyle
        w.dword(controlStyle(c));
        w.word(static_cast<WORD>(c.x));
        w.word(static_cast<WORD>(c.y));
        w.word(static_cast<WORD>(c.width));
        w.word(static_cast<WORD>(c.height));
        w.dword(static_cast<DWORD>(c.id));
        // 0xFFFF announces a class atom in the next word instead of a class name.
        w.word(0xFFFF);
        w.word(controlClassAtom(c.kind));
        w.text(c.kind == ControlKind::Edit ? widenLines(c.text ? c.text : "")
                                           : widenLabel(c.text ? c.text : ""));
        w.word(0);  // no creation data
    }
    return w.take();
}

}  // namespace zavelle::platform::win32
