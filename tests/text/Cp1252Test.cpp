// Windows-1252 <-> UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "text/Cp1252.h"

namespace zavelle::testing {
namespace {

// Converts between Windows-1252 and UTF-8 in both directions and pins down what happens at the
// edges. A table of single characters goes through the code point, encoding and decoding
// functions, then one string of all 256 byte values makes the full round trip. The last test feeds
// input that has no exact result, where the lenient decoder substitutes a replacement and the
// strict one returns false.
TEST(Cp1252, MapsBytesToTheirCharacters) {
    struct Case {
        unsigned char byte;
        char32_t ch;
        const char* utf8;
    };
    for (Case c : {Case{0x41, U'A', "A"}, Case{0xE5, U'\u00E5', "\xC3\xA5"},
                   Case{0xE4, U'\u00E4', "\xC3\xA4"}, Case{0xF6, U'\u00F6', "\xC3\xB6"},
                   Case{0xC5, U'\u00C5', "\xC3\x85"}, Case{0xC4, U'\u00C4', "\xC3\x84"},
                   Case{0xD6, U'\u00D6', "\xC3\x96"}, Case{0x80, U'\u20AC', "\xE2\x82\xAC"},
                   Case{0x96, U'\u2013', "\xE2\x80\x93"}, Case{0x9F, U'\u0178', "\xC5\xB8"},
                   Case{0x81, U'\u0081', "\xC2\x81"}, Case{0xA0, U'\u00A0', "\xC2\xA0"},
                   Case{0xFF, U'\u00FF', "\xC3\xBF"}}) {
        SCOPED_TRACE(int(c.byte));
        EXPECT_EQ(text::cp1252ToUnicode(c.byte), c.ch);
        EXPECT_EQ(text::cp1252ToUtf8(std::string(1, char(c.byte))), c.utf8);
        EXPECT_EQ(text::utf8ToCp1252(c.utf8), std::string(1, char(c.byte)));
    }
    EXPECT_EQ(text::cp1252ToUtf8("T\xE4vla med Corvane"), "T\xC3\xA4vla med Corvane");
}

TEST(Cp1252, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end. The first byte pushed is NUL, so the round trip must work from string lengths, not
    // terminators.
    for (int b = 0; b < 256; ++b) all.push_back(char(b));
    const std::string utf8 = text::cp1252ToUtf8(all);
    std::string back;
    ASSERT_TRUE(text::utf8ToCp1252Strict(utf8, back));
    EXPECT_EQ(back, all);
    EXPECT_EQ(text::utf8ToCp1252(utf8), all);
}

TEST(Cp1252, UnmappableAndMalformedInputBecomesTheReplacement) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string cp1252;
    };
    const Case cases[] = {
        {"outside the code page", "a\xE2\x82\xB9z", "a?z"},  // U+20B9
        {"astral", "\xF0\x9F\x98\x80", "?"},                 // U+1F600
        {"stray continuation", "\x80x", "?x"},
        {"truncated at the end", "ok\xC3", "ok?"},
        {"overlong slash", "\xC0\xAF", "??"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"interrupted sequence", "\xE2\x82x", "??x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::utf8ToCp1252(c.utf8), c.cp1252);
        // The strict decoder must leave its output alone on failure; the preset text would expose
        // a partial result.
        std::string out = "unchanged";
        EXPECT_FALSE(text::utf8ToCp1252Strict(c.utf8, out));
        EXPECT_EQ(out, "unchanged");
    }
    EXPECT_EQ(text::utf8ToCp1252("\xE2\x82\xB9", '_'), "_");
    unsigned char byte = 0;
    EXPECT_FALSE(text::unicodeToCp1252(U'\u0100', byte));
    EXPECT_TRUE(text::unicodeToCp1252(U'\u2122', byte));
    EXPECT_EQ(byte, 0x99);
}

}  // namespace
}  // namespace zavelle::testing
