/*
 * Reads numbers without skipping blanks or accepting a plus sign; the 32-bit readers go through
 * parseDecimal and then check the range. On failure the caller's variable keeps its old value.
 */
#include "proto/Numbers.h"

#include <limits>

namespace zavelle::server {

bool parseDecimal(std::string_view text, std::int64_t& out) {
    bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    // At most 18 digits keeps the value below 10^18, so neither the loop nor the negation can
    // overflow.
    if (text.empty() || text.size() > 18) return false;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = negative ? -value : value;
    return true;
}

bool parseInt32(std::string_view text, std::int32_t& out) {
    std::int64_t value = 0;
    if (!parseDecimal(text, value) || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

bool parseUint32(std::string_view text, std::uint32_t& out) {
    std::int64_t value = 0;
    // The minus sign is refused first: a negative value would pass the upper bound and wrap in the
    // cast.
    if (text.empty() || text.front() == '-' || !parseDecimal(text, value) ||
        value > std::numeric_limits<std::uint32_t>::max())
        return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace zavelle::server
