/*
 * Checks mail addresses, display names and the UTF-8 under them, and derives the comparison key
 * and a default name from an address. isValidMailAddress splits at the "@" and leaves the halves
 * to validLocalPart and validDomain. mailAddressKey and defaultDisplayName do not validate, so
 * callers have to check the address first.
 */
#include "proto/MailAddress.h"

#include <cctype>
#include <cstring>

namespace zavelle::server {

namespace {

bool isAtext(char c) {
    // strchr also finds the closing null of the list, so '\0' would pass here; validLocalPart
    // rules it out before asking.
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("!#$%&'*+/=?^_`{|}~-", c);
}

bool validLocalPart(std::string_view local) {
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.')
        return false;
    char previous = 0;
    for (char c : local) {
        if (c == '\0' || (!isAtext(c) && c != '.')) return false;
        if (c == '.' && previous == '.') return false;
        previous = c;
    }
    return true;
}

bool validDomain(std::string_view domain) {
    if (domain.empty() || domain.size() > 253) return false;
    std::size_t labels = 0;
    std::size_t start = 0;
    // With <= a trailing dot is still seen: in "a.com." the last round starts at the end, finds an
    // empty label and fails.
    while (start <= domain.size()) {
        std::size_t end = domain.find('.', start);
        if (end == std::string_view::npos) end = domain.size();
        std::string_view label = domain.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
        ++labels;
        start = end + 1;
    }
    return labels >= 2;
}

}  // namespace

bool isValidMailAddress(std::string_view address) {
    if (address.size() > 254) return false;
    // Done first, so that isalnum in the two checks below is asked about ASCII bytes only.
    for (char c : address)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    std::size_t at = address.rfind('@');
    if (at == std::string_view::npos) return false;
    return validLocalPart(address.substr(0, at)) && validDomain(address.substr(at + 1));
}

std::string mailAddressKey(std::string_view address) {
    std::string out;
    out.reserve(address.size());
    for (char c : address) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string defaultDisplayName(std::string_view address) {
    std::string_view local = address.substr(0, address.find('@'));
    // Cuts by bytes, which splits no character as long as the address is ASCII.
    std::string name(local.substr(0, 16));
    if (name.empty()) name = "player";
    return name;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t value;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
            value = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            value = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            value = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut short by the end of the text is refused before its bytes are read.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            value = (value << 6) | (next & 0x3F);
        }
        // The smallest value that needs each length, indexed by length. C0 80 decodes to 0, below
        // 0x80 for two bytes, so this overlong form is refused.
        static const char32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::size_t utf8Length(std::string_view text) {
    std::size_t count = 0;
    // Counts the bytes that start a character: "å" is C3 A5, and only C3 counts.
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

bool isValidDisplayName(std::string_view name) {
    // Must come first: the length and the check for C2 pairs below mean something only in
    // well-formed text.
    if (!isValidUtf8(name)) return false;
    std::size_t length = utf8Length(name);
    if (length < 1 || length > 24) return false;
    bool visible = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return false;
        // C1 controls U+0080..U+009F are C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) < 0xA0)
            return false;
        if (c != ' ') visible = true;
    }
    return visible;
}

}  // namespace zavelle::server
