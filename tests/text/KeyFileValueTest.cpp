// The text form of a settings value in the key files of both stores: what each value is
// written as (byte for byte what existing files hold), the hand-written forms that are read
// too, and every malformed form, which is refused without touching the value.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "text/KeyFileValue.h"

namespace zavelle::testing {
namespace {

using platform::StoredValue;
using platform::ValueType;
using text::decodeKeyFileValue;
using text::encodeKeyFileValue;

StoredValue valueOf(ValueType type, const std::string& bytes) {
    return StoredValue{type, std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

std::string bytesOf(const StoredValue& value) {
    return std::string(value.data.begin(), value.data.end());
}

TEST(KeyFileValue, EveryValueIsWrittenInOneFormThatReadsBackAsIt) {
    struct Case {
        const char* name;
        ValueType type;
        std::string bytes;
        std::optional<std::string> text;  // nothing: only the round trip is checked
        bool asString = false;
    };
    const auto type = [](std::uint32_t n) { return static_cast<ValueType>(n); };
    const Case cases[] = {
        {"dword", ValueType::Dword, std::string("\x2A\0\0\0", 4), "dword:0000002a"},
        {"negative dword", ValueType::Dword, "\xFE\xFF\xFF\xFF", "dword:fffffffe"},
        {"dword of 2 bytes", ValueType::Dword, "\x01\x02", "hex(4):01,02"},
        {"text", ValueType::String, std::string("anna@example.com\0", 17),
         "string:anna@example.com", true},
        {"text beyond ASCII, in UTF-8", ValueType::String, std::string("\xC5sa \x80\0", 6),
         "string:\xC3\x85sa \xE2\x82\xAC", true},
        {"empty text", ValueType::String, std::string("\0", 1), "string:", true},
        {"text with an inner NUL", ValueType::String, std::string("ab\0cd\0", 6),
         "hex(1):61,62,00,63,64,00"},
        {"text without its NUL", ValueType::String, "abc", "hex(1):61,62,63"},
        {"text without any byte", ValueType::String, "", "hex(1):"},
        {"empty binary", ValueType::Binary, "", "hex:"},
        {"binary", ValueType::Binary, std::string("\xDE\xAD\0\xFF", 4), "hex:de,ad,00,ff"},
        {"another type", type(7), std::string("\0\xFF", 2), "hex(7):00,ff"},
        {"type 0", type(0), "\x01", "hex(0):01"},
        {"the largest type", type(0xFFFFFFFF), "", "hex(4294967295):"},
        {"every byte but NUL as a text", ValueType::String,
         [] {
             std::string s;
             for (int b = 1; b < 256; ++b) s.push_back(char(b));
             return s + '\0';
         }(),
         std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool asString = !c.asString;
        const std::string text = encodeKeyFileValue(valueOf(c.type, c.bytes), asString);
        if (c.text) {
            EXPECT_EQ(text, *c.text);
        }
        EXPECT_EQ(asString, c.asString);
        StoredValue back;
        ASSERT_TRUE(decodeKeyFileValue(text, back)) << text;
        EXPECT_EQ(back.type, c.type);
        EXPECT_EQ(bytesOf(back), c.bytes);
    }
}

// Forms no store writes but a file edited by hand, or an older one, may hold.
TEST(KeyFileValue, ShortDwordsUpperCaseHexAndPaddedTypeNumbersAreRead) {
    struct Case {
        const char* text;
        ValueType type;
        std::string bytes;
    };
    const Case cases[] = {
        {"dword:2", ValueType::Dword, std::string("\x02\0\0\0", 4)},
        {"dword:DEADbeef", ValueType::Dword, "\xEF\xBE\xAD\xDE"},
        {"dword:00000001", ValueType::Dword, std::string("\x01\0\0\0", 4)},
        {"hex:AB,cD,0f", ValueType::Binary, "\xAB\xCD\x0F"},
        {"hex(04):2A,00,00,00", ValueType::Dword, std::string("\x2A\0\0\0", 4)},
        {"hex(0000000003):01", ValueType::Binary, "\x01"},
        {"string:  spaced", ValueType::String, std::string("  spaced\0", 9)},
        {"string:dword:1", ValueType::String, std::string("dword:1\0", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StoredValue got;
        ASSERT_TRUE(decodeKeyFileValue(c.text, got));
        EXPECT_EQ(got.type, c.type);
        EXPECT_EQ(bytesOf(got), c.bytes);
    }
}

TEST(KeyFileValue, MalformedFormsAreRefusedAndLeaveTheValueAsItWas) {
    const char* const malformed[] = {
        "", "dword", "text:abc", "string", "Dword:1", "DWORD:1", " dword:1",
        // dword: one to eight hexadecimal digits and nothing else
        "dword:", "dword:123456789", "dword:zz", "dword:-1", "dword:+1", "dword: 1", "dword:1 ",
        "dword:0x1",
        // hex: pairs of hexadecimal digits separated by single commas
        "hex:0", "hex:012", "hex:0g", "hex:01,", "hex:,01", "hex:01,,02", "hex:01 02", "hex: 01",
        "hex:01;02", "hex:01,2",
        // hex(N): a decimal type number of 1 to 10 digits up to 4294967295
        "hex(", "hex()", "hex():01", "hex(1)", "hex(1)01",
        "hex(x):", "hex(-1):", "hex( 1):", "hex(1 ):", "hex(0x1):", "hex(4294967296):",
        "hex(99999999999):", "hex(00000000001):", "hex(1):0", "hex(1):zz"};
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        StoredValue value = valueOf(ValueType::Binary, "\x55");
        EXPECT_FALSE(decodeKeyFileValue(text, value));
        EXPECT_EQ(value.type, ValueType::Binary);
        EXPECT_EQ(bytesOf(value), "\x55");
    }
}

}  // namespace
}  // namespace zavelle::testing
