// One hexadecimal digit's value: both cases, and every other byte refused.
#include <gtest/gtest.h>

#include <string_view>

#include "text/HexDigit.h"

namespace zavelle::testing {
namespace {

// Runs all 256 byte values through hexDigitValue and compares each with its position in a string
// of sixteen digits.
TEST(HexDigit, DigitsOfEitherCaseHaveTheirValueAndEveryOtherByteIsRefused) {
    constexpr std::string_view lower = "0123456789abcdef";
    constexpr std::string_view upper = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        // 'B' is missing from lower, so upper gives 11; 'g' is in neither, so npos becomes -1.
        const std::size_t at =
            lower.find(c) != std::string_view::npos ? lower.find(c) : upper.find(c);
        const int expected = at == std::string_view::npos ? -1 : static_cast<int>(at);
        EXPECT_EQ(text::hexDigitValue(c), expected) << "byte " << b;
    }
}

}  // namespace
}  // namespace zavelle::testing
