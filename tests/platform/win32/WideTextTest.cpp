// The program's Windows-1252 texts to and from the system's UTF-16.
#include <gtest/gtest.h>

#include "platform/win32/WideText.h"

namespace zavelle::platform::win32 {
namespace {

TEST(WideText, EveryByteHasItsCharacterAndComesBack) {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::wstring wide = widen(all);
    ASSERT_EQ(wide.size(), all.size());
    EXPECT_EQ(wide[0xE5 - 1], L'\u00e5');  // å
    EXPECT_EQ(wide[0xD6 - 1], L'\u00d6');  // Ö
    EXPECT_EQ(wide[0x80 - 1], L'\u20ac');  // €
    EXPECT_EQ(wide[0x81 - 1], L'\u0081');  // undefined: the control of that number
    EXPECT_EQ(narrow(wide), all);
}

TEST(WideText, CharactersWithoutAByteBecomeOneQuestionMarkEach) {
    EXPECT_EQ(narrow(L"a\u4e2db"), "a?b");
    EXPECT_EQ(narrow(L"x\U0001F600y"), "x?y");  // a surrogate pair is one character
    EXPECT_EQ(narrow(std::wstring(1, static_cast<wchar_t>(0xD800))), "?");  // a lone half
}

TEST(WideText, LinesBreakAtCrLfAndLabelsShowTheirAmpersands) {
    EXPECT_EQ(widenLines("a\nb"), L"a\r\nb");
    EXPECT_EQ(widenLines("a\r\nb"), L"a\r\nb");
    EXPECT_EQ(widenLines("a\rb\n\n"), L"a\r\nb\r\n\r\n");
    EXPECT_EQ(widenLabel("Sound & music\nOn"), L"Sound && music\r\nOn");
}

}  // namespace
}  // namespace zavelle::platform::win32
