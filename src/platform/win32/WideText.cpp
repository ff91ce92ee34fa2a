/*
 * Converts text between Windows-1252 and UTF-16. widen and narrow convert character by character;
 * widenLines also turns each line end into CRLF, and widenLabel adds the escaping of ampersands on
 * top of that.
 */
#include "platform/win32/WideText.h"

#include "text/Cp1252.h"

namespace zavelle::platform::win32 {

std::wstring widen(std::string_view cp1252) {
    std::wstring out;
    out.reserve(cp1252.size());
    for (const char c : cp1252)
        out.push_back(static_cast<wchar_t>(text::cp1252ToUnicode(static_cast<unsigned char>(c))));
    return out;
}

std::string narrow(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t ch = static_cast<char16_t>(text[i]);
        // A surrogate pair is one character, and none of them has a Windows-1252 byte.
        if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < text.size()) {
            const char32_t low = static_cast<char16_t>(text[i + 1]);
            // A full pair is consumed and gives one '?'. After a lone high surrogate the next unit
            // is kept and converted on its own turn.
            if (low >= 0xDC00 && low < 0xE000) ++i;
            out.push_back('?');
            continue;
        }
        unsigned char byte = 0;
        out.push_back(text::unicodeToCp1252(ch, byte) ? static_cast<char>(byte) : '?');
    }
    return out;
}

std::wstring widenLines(std::string_view cp1252) {
    std::wstring out;
    // Spare room for some added characters; with more line ends the string just grows.
    out.reserve(cp1252.size() + 16);
    for (std::size_t i = 0; i < cp1252.size(); ++i) {
        const char c = cp1252[i];
        if (c == '\r') {
            out += L"\r\n";
            // CRLF counts as one line end, while "\n\r" counts as two.
            if (i + 1 < cp1252.size() && cp1252[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += L"\r\n";
        } else {
            out.push_back(
                static_cast<wchar_t>(text::cp1252ToUnicode(static_cast<unsigned char>(c))));
        }
    }
    return out;
}

std::wstring widenLabel(std::string_view cp1252) {
    std::wstring out;
    for (const wchar_t c : widenLines(cp1252)) {
        // Controls take a single ampersand as the mark of an access key, so "A&B" becomes "A&&B"
        // and shows as written.
        if (c == L'&') out.push_back(L'&');
        out.push_back(c);
    }
    return out;
}

}  // namespace zavelle::platform::win32
