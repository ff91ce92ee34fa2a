/*
 * Text moves between Windows-1252 and UTF-8 one character at a time, with a Unicode code point as
 * the step in between. Towards UTF-8 each byte is looked up and then encoded, which cannot fail.
 * The other way a sequence is decoded and checked first, then matched to a byte, and either step
 * can fail. The lenient converter puts a replacement there, while the strict one gives up. The
 * table of 0x80..0x9F serves both directions, so the two mappings stay inverse to each other.
 */
#include "text/Cp1252.h"

#include <cstdint>

namespace zavelle::text {

namespace {

// 0x80..0x9F; the undefined bytes map to themselves (C1 controls).
// clang-format off
constexpr char16_t kHighBlock[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};
// clang-format on

void appendUtf8(std::string& out, char32_t ch) {
    // Three forms are enough here: the highest code point the table yields is U+2122. The euro
    // sign, 0x20AC, takes the last form and becomes E2 82 AC.
    if (ch < 0x80) {
        out.push_back(static_cast<char>(ch));
    } else if (ch < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (ch >> 6)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (ch >> 12)));
        out.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
    }
}

// Decode one UTF-8 character at `i`; false (and `length` 1) when malformed: a stray
// continuation byte, a truncated sequence, an overlong form, a surrogate or beyond U+10FFFF.
bool decodeUtf8(std::string_view s, std::size_t i, char32_t& ch, std::size_t& length) {
    // Set before any check, so that a caller can step over a bad byte after every failure and its
    // loop still ends.
    length = 1;
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ch = b0;
        return true;
    }
    std::size_t n;
    // The smallest code point that needs n bytes. C0 80 decodes to 0, which is below 0x80, and so
    // is refused as overlong.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, ch = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, ch = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, ch = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    // Must come before the loop, which reads up to s[i + n - 1].
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        ch = (ch << 6) | (b & 0x3F);
    }
    if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return false;
    length = n;
    return true;
}

}  // namespace

char32_t cp1252ToUnicode(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) return kHighBlock[byte - 0x80];
    return byte;
}

// `byte` is written only on success. U+0081 is found at index 1 and gives 0x81, while U+0080 is
// not in the table and has no byte.
bool unicodeToCp1252(char32_t ch, unsigned char& byte) {
    if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
        byte = static_cast<unsigned char>(ch);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kHighBlock[i] == ch) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) appendUtf8(out, cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string utf8ToCp1252(std::string_view utf8, char replacement) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t ch;
        std::size_t length;
        unsigned char byte;
        // The order matters: `ch` may be unset when decoding fails. A euro sign cut short to E2 82
        // gives two replacements, one per bad byte, but a well-formed character without a byte
        // gives just one.
        if (decodeUtf8(utf8, i, ch, length) && unicodeToCp1252(ch, byte)) {
            out.push_back(static_cast<char>(byte));
        } else {
            out.push_back(replacement);
        }
        i += length;
    }
    return out;
}

bool utf8ToCp1252Strict(std::string_view utf8, std::string& out) {
    std::string result;
    result.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t ch;
        std::size_t length;
        unsigned char byte;
        if (!decodeUtf8(utf8, i, ch, length) || !unicodeToCp1252(ch, byte)) return false;
        result.push_back(static_cast<char>(byte));
        i += length;
    }
    // Handed over only after the whole input has passed, which keeps `out` unchanged on failure
    // and lets `utf8` be a view of `out` itself.
    out = std::move(result);
    return true;
}

bool isValidUtf8(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t ch;
        std::size_t length;
        if (!decodeUtf8(utf8, i, ch, length)) return false;
        i += length;
    }
    return true;
}

}  // namespace zavelle::text
