/*
 * Turns the raw text of a server reply into a result code, a version number and a shortened copy
 * of the text. The first line is checked strictly before anything is converted, so a web page or
 * an empty body is refused instead of being read as code 0. The second line is read leniently, and
 * a missing or unreadable version becomes 0.
 */
#include "online/RegistrationReply.h"

namespace zavelle::online {

namespace {

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// LF is left out because it ends the line, while CR stays in so that a first line ended by CR LF
// still passes.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text-to-integer rule: leading white space, an optional sign, digits; 0 if none.
std::int32_t leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is one above the largest positive value, so that -2147483648 can still be
        // formed; a positive number is brought down to 2147483647 after the sign is applied.
        if (value > 0x80000000LL) value = 0x80000000LL;  // saturate instead of overflowing
    }
    if (negative) value = -value;
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
    return static_cast<std::int32_t>(value);
}

// The first line is one decimal number and nothing else but blanks.
bool firstLineIsANumber(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    std::size_t i = 0;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    const std::size_t digits = i;
    while (i < line.size() && isDigit(line[i])) ++i;
    // At least one digit is required, so an empty line or a lone sign is refused.
    if (i == digits) return false;
    while (i < line.size() && isBlank(line[i])) ++i;
    return i == line.size();
}

}  // namespace

bool readRegistrationReply(std::string_view reply, RegistrationReply& out) {
    reply = reply.substr(0, reply.find('\0'));
    std::size_t begin = 0, end = reply.size();
    while (begin < end && isTrimmed(reply[begin])) ++begin;
    while (end > begin && isTrimmed(reply[end - 1])) --end;
    const std::string_view trimmed = reply.substr(begin, end - begin);
    // This check must come first: leadingNumber alone would read "2x" as 2. For "0\r\n3" it
    // passes, and the code becomes 0 and the version 3.
    if (!firstLineIsANumber(trimmed)) return false;
    out.code = leadingNumber(trimmed);
    const std::size_t lf = trimmed.find('\n');
    out.version = lf == std::string_view::npos ? 0 : leadingNumber(trimmed.substr(lf + 1));
    out.text.assign(trimmed.substr(0, RegistrationReply::kTextLimit));
    return true;
}

}  // namespace zavelle::online
