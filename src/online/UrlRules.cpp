/*
 * Escapes URLs byte by byte and sorts HTTP statuses into answers and failures.
 */
#include "online/UrlRules.h"

#include <cstring>

namespace zavelle::online {

namespace {
bool isUnsafe(unsigned char c) {
    return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr;
}
}  // namespace

std::string escapeUrl(std::string_view url) {
    static const char* const hex = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(url.size());
    for (const unsigned char c : url) {
        if (isUnsafe(c)) {
            escaped += '%';
            // High half first: byte 0xE9 gives 14, then 9, so "%E9"; the unsigned loop variable
            // keeps both indexes within 0 to 15.
            escaped += hex[c >> 4];
            escaped += hex[c & 15];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

bool isServerAnswer(long status) { return status >= 200 && status < 300; }

std::string statusFailureText(long status) { return "HTTP status " + std::to_string(status); }

}  // namespace zavelle::online
