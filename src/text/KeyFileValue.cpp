/*
 * Converts one stored settings value to a single piece of text and back, keeping no state between
 * calls. The encoder picks the form from the type and the bytes themselves, and turns to plain
 * hexadecimal where a shorter form could not give the same bytes again. The decoder fills a local
 * value and moves it to the caller only after the whole text has parsed, so each early return
 * leaves the caller's value alone.
 */
#include "text/KeyFileValue.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "text/Cp1252.h"
#include "text/HexDigit.h"

namespace zavelle::text {

using platform::StoredValue;
using platform::ValueType;

namespace {

std::string hexBytes(const std::vector<std::uint8_t>& data) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", data[i]);
        out += buf;
    }
    return out;
}

// Two digits a byte, separated by commas; nothing at all is no bytes.
bool parseHexBytes(std::string_view text, std::vector<std::uint8_t>& out) {
    out.clear();
    if (text.empty()) return true;
    std::size_t i = 0;
    while (true) {
        // Both digits must be there before either is read. A trailing comma ends here too: after
        // "01," i is 3 and 5 > 3, so the text is refused.
        if (i + 2 > text.size()) return false;
        const int high = hexDigitValue(text[i]);
        const int low = hexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out.push_back(std::uint8_t(high << 4 | low));
        i += 2;
        if (i == text.size()) return true;
        if (text[i] != ',') return false;
        ++i;
    }
}

}  // namespace

std::string encodeKeyFileValue(const StoredValue& value, bool& asString) {
    const std::vector<std::uint8_t>& data = value.data;
    asString = false;
    // A Dword of any other length falls through to the numbered hex form, which keeps its real
    // byte count.
    if (value.type == ValueType::Dword && data.size() == 4) {
        char buf[16];
        const std::uint32_t v = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                                std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24;
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(v));
        return buf;
    }
    // The only NUL must be the last byte. A lone NUL passes, since memchr then searches zero
    // bytes, and gives "string:" with no text.
    if (value.type == ValueType::String && !data.empty() && data.back() == 0 &&
        std::memchr(data.data(), 0, data.size() - 1) == nullptr) {
        asString = true;
        return "string:" + cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(data.data()),
                                                         data.size() - 1));
    }
    if (value.type == ValueType::Binary) return "hex:" + hexBytes(data);
    return "hex(" + std::to_string(static_cast<std::uint32_t>(value.type)) + "):" + hexBytes(data);
}

bool decodeKeyFileValue(std::string_view text, StoredValue& out) {
    StoredValue value;
    if (text.substr(0, 6) == "dword:") {
        std::string_view digits = text.substr(6);
        if (digits.empty() || digits.size() > 8) return false;
        std::uint32_t v = 0;
        for (char c : digits) {
            const int digit = hexDigitValue(c);
            if (digit < 0) return false;
            // Each digit moves the earlier ones up four bits: "2a" gives 2, then 2 * 16 + 10 = 42.
            // The limit of 8 digits keeps bits from being shifted out.
            v = v << 4 | std::uint32_t(digit);
        }
        value.type = ValueType::Dword;
        value.data = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                      std::uint8_t(v >> 24)};
    } else if (text.substr(0, 7) == "string:") {
        const std::string bytes = utf8ToCp1252(text.substr(7));
        value.type = ValueType::String;
        value.data.assign(bytes.begin(), bytes.end());
        // The encoder left the NUL out of the text, so it is put back here.
        value.data.push_back(0);
    } else if (text.substr(0, 4) == "hex:") {
        value.type = ValueType::Binary;
        if (!parseHexBytes(text.substr(4), value.data)) return false;
    } else if (text.substr(0, 4) == "hex(") {
        // The type number: 1 to 10 decimal digits, at most 4294967295.
        const std::size_t close = text.find("):");
        // The number starts at index 4, so close == 4 means no digits and close == 14 means ten.
        if (close == std::string_view::npos || close == 4 || close > 14) return false;
        // Ten digits can exceed 32 bits, so the sum is kept in 64 and cannot wrap before the range
        // check.
        std::uint64_t n = 0;
        for (char c : text.substr(4, close - 4)) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + std::uint64_t(c - '0');
        }
        if (n > 0xFFFFFFFFu) return false;
        value.type = static_cast<ValueType>(n);
        if (!parseHexBytes(text.substr(close + 2), value.data)) return false;
    } else {
        return false;
    }
    out = std::move(value);
    return true;
}

}  // namespace zavelle::text
