/*
 * Reduces display names to a key under which names that look the same compare equal, and detects
 * characters that are invisible or change the text's direction. Both public functions decode the
 * UTF-8 into code points first. displayNameKey() then passes each one through several foldings in
 * a fixed order and encodes what is left. The functions share no state.
 */
#include "auth/Names.h"

#include <cstdint>
#include <vector>

namespace zavelle::server {

namespace {

// Expects valid UTF-8 and takes the length from the lead byte alone. C3 A9 gives (3 << 6) | 0x29 =
// 0xE9. A sequence cut off at the end yields a partial value, but nothing past the text is read.
std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? byte : length == 2 ? (byte & 0x1F) : length == 3 ? (byte & 0x0F) : (byte & 0x07);
        for (int k = 1; k < length && i + k < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

// The inverse of decode() for one code point: 0x3042 takes the three-byte branch and becomes E3 81
// 82.
void encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Latin-1 letters U+00C0 to U+00FF without their accents ('\0': kept as it is).
constexpr char kLatin1[] =
    "aaaaaaaceeeeiiii"   // C0-CF
    "dnooooo\0ouuuuyts"  // D0-DF (x sign kept, thorn as t, sharp s as s)
    "aaaaaaaceeeeiiii"   // E0-EF
    "dnooooo\0ouuuuyty"; // F0-FF

// Greek and Cyrillic letters drawn like Latin ones.
char lookAlike(char32_t c) {
    switch (c) {
        case 0x0391: case 0x03B1: case 0x0410: case 0x0430: return 'a';
        case 0x0392: case 0x0412: case 0x0432: case 0x03B2: return 'b';
        case 0x0421: case 0x0441: case 0x03F2: return 'c';
        case 0x0395: case 0x03B5: case 0x0415: case 0x0435: case 0x0401: case 0x0451: return 'e';
        case 0x0397: case 0x041D: case 0x043D: return 'h';
        case 0x0399: case 0x03B9: case 0x0406: case 0x0456: return 'l';
        case 0x0408: case 0x0458: return 'j';
        case 0x039A: case 0x03BA: case 0x041A: case 0x043A: return 'k';
        case 0x039C: case 0x041C: case 0x043C: return 'm';
        case 0x039D: case 0x03BD: return 'n';
        case 0x039F: case 0x03BF: case 0x041E: case 0x043E: return 'o';
        case 0x03A1: case 0x03C1: case 0x0420: case 0x0440: return 'p';
        case 0x0405: case 0x0455: return 's';
        case 0x03A4: case 0x03C4: case 0x0422: case 0x0442: return 't';
        case 0x03A5: case 0x03C5: case 0x0423: case 0x0443: return 'y';
        case 0x03A7: case 0x03C7: case 0x0425: case 0x0445: return 'x';
        case 0x0396: return 'z';
        default: return 0;
    }
}

bool isFormat(char32_t c) {
    // Goes beyond Unicode's format class: variation selectors and the Hangul fillers are here as
    // well. An emoji followed by U+FE0F therefore counts as having a format character.
    return c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x180E ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
           (c >= 0xFE00 && c <= 0xFE0F) || c == 0xE0001 || (c >= 0xE0020 && c <= 0xE007F) ||
           (c >= 0xE0100 && c <= 0xE01EF) || c == 0x115F || c == 0x1160 || c == 0x3164 ||
           c == 0xFFA0;
}

}  // namespace

std::string displayNameKey(std::string_view name) {
    std::string key;
    for (char32_t c : decode(name)) {
        // The order matters, as each step works on the result of the one before: U+00CD becomes
        // 'i' by the table and then 'l' in the switch. "Ivan 5" ends as "lvans".
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
        if (c >= 0xC0 && c <= 0xFF && kLatin1[c - 0xC0]) c = static_cast<unsigned char>(kLatin1[c - 0xC0]);
        if (char latin = lookAlike(c)) c = static_cast<unsigned char>(latin);
        switch (c) {
            case ' ': case '\t': case 0xA0: case '.': case '-': case '_': case 0x3000:
                continue;  // spacing and joiners do not make a name another
            case '0': c = 'o'; break;
            case '1': case 'i': case '|': case '!': c = 'l'; break;
            case '5': case '$': c = 's'; break;
            default: break;
        }
        // Invisible characters and the typographic spaces are dropped too, so a zero-width space
        // inside a name does not change its key.
        if (isFormat(c) || (c >= 0x2000 && c <= 0x200A)) continue;
        encode(c, key);
    }
    return key;
}

bool hasFormatCharacter(std::string_view name) {
    for (char32_t c : decode(name))
        if (isFormat(c)) return true;
    return false;
}

}  // namespace zavelle::server
