#pragma once
// The program's Windows-1252 texts on the way to and from the system's UTF-16 interfaces,
// so that "å ä ö" show right whatever the system's code page.
#include <string>
#include <string_view>

namespace zavelle::platform::win32 {

// Every byte to its character (the five undefined bytes to the C1 controls of that number).
std::wstring widen(std::string_view cp1252);
// Characters without a Windows-1252 byte become '?'.
std::string narrow(std::wstring_view text);
// A text for an edit control or a multi-line button: lone line feeds and lone carriage
// returns become CR LF, which is what the system's controls break lines at.
std::wstring widenLines(std::string_view cp1252);
// A text for a menu entry or a button caption: '&' doubled, so it shows as itself rather
// than underlining the next letter.
std::wstring widenLabel(std::string_view cp1252);

}  // namespace zavelle::platform::win32
