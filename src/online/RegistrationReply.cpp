/*
 * Turns the raw text of two server answers, to a registration form and to a posted proof, into
 * plain values. Both readers cut the text at its first NUL, skip white space ahead of the first
 * line and then go through views line by line, copying only what they keep. The registration
 * reader checks the first line before it writes a result, and takes a path from the third line
 * only if the path check accepts it.
 */
#include "online/RegistrationReply.h"

#include <algorithm>

namespace zavelle::online {

namespace {

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Leaves out the line feed that the trimming rule includes, because it is used inside one line; CR
// stays in so that lines ending in CR LF lose it.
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
        // Stopping at 2147483648, one above the positive limit, keeps room for the lowest negative
        // value: "-2147483650" ends as -2147483648, while the same digits without the sign are cut
        // to 2147483647 below.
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
    // A sign alone or an empty line has no digits and is refused; "200 OK" gets past this test but
    // stops at the O, short of the line's end.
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
    if (!firstLineIsANumber(trimmed)) return false;
    out.code = leadingNumber(trimmed);
    const std::size_t lf = trimmed.find('\n');
    out.version = lf == std::string_view::npos ? 0 : leadingNumber(trimmed.substr(lf + 1));
    out.text.assign(trimmed.substr(0, RegistrationReply::kTextLimit));
    // A reused `out` must not keep the path of an earlier reply. For the three lines "0", "12" and
    // "proof /p/7" the code is 0, the version 12 and the path "/p/7".
    out.proofPath.clear();
    if (lf != std::string_view::npos) {
        std::string_view rest = trimmed.substr(lf + 1);
        const std::size_t second = rest.find('\n');
        if (second != std::string_view::npos) {
            std::string_view third = rest.substr(second + 1);
            third = third.substr(0, third.find('\n'));
            while (!third.empty() && isBlank(third.back())) third.remove_suffix(1);
            constexpr std::string_view kProof = "proof ";
            if (third.substr(0, kProof.size()) == kProof) {
                std::string_view path = third.substr(kProof.size());
                while (!path.empty() && isBlank(path.front())) path.remove_prefix(1);
                if (isProofPath(path)) out.proofPath.assign(path);
            }
        }
    }
    return true;
}

bool isProofPath(std::string_view path) {
    if (path.empty() || path.size() > 200 || path[0] != '/') return false;
    if (path.find("..") != std::string_view::npos) return false;
    for (char c : path) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) ||
                        c == '-' || c == '_' || c == '.' || c == '/';
        if (!ok) return false;
    }
    return true;
}

ProofAnswer readProofAnswer(std::string_view reply) {
    ProofAnswer answer;
    reply = reply.substr(0, reply.find('\0'));
    std::size_t begin = 0;
    while (begin < reply.size() && isTrimmed(reply[begin])) ++begin;
    std::string_view line = reply.substr(begin);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && isBlank(line.back())) line.remove_suffix(1);
    // The word must stand alone or be followed by a space, so "refusedx" counts as no answer;
    // "refused" alone is an answer with an empty reason.
    constexpr std::string_view kRefused = "refused";
    if (line == "verified") {
        answer.answered = answer.verified = true;
    } else if (line.substr(0, kRefused.size()) == kRefused &&
               (line.size() == kRefused.size() || line[kRefused.size()] == ' ')) {
        answer.answered = true;
        std::string_view reason = line.substr(kRefused.size());
        while (!reason.empty() && isBlank(reason.front())) reason.remove_prefix(1);
        answer.reason.assign(reason.substr(0, RegistrationReply::kTextLimit));
    }
    if (!answer.answered) return answer;
    // The search starts at `begin`, past blank lines ahead of the answer, so the line feed found
    // is the one that ends the first line.
    const std::size_t lf = reply.find('\n', begin);
    if (lf == std::string_view::npos) return answer;
    std::string_view second = reply.substr(lf + 1);
    second = second.substr(0, second.find('\n'));
    while (!second.empty() && isBlank(second.back())) second.remove_suffix(1);
    constexpr std::string_view kKind = "kind ";
    if (second.substr(0, kKind.size()) != kKind) return answer;
    const std::string_view word = second.substr(kKind.size());
    // The word is taken strictly: capitals, digits or a second space after "kind" leave the kind
    // empty, while the answer itself still counts.
    const bool letters =
        !word.empty() && word.size() <= 32 &&
        std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (letters) answer.kind.assign(word);
    return answer;
}

}  // namespace zavelle::online
