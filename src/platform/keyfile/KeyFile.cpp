/*
 * Turns key file text into an ordered list of groups and lines, and back into text. parse fills
 * groups_, where entry 0 is unnamed and holds whatever precedes the first heading; lookups and
 * value edits search from entry 1 on. Values stay raw here: escape and unescape are separate, and
 * the caller applies them around setValue and value. serialize walks the same list, so lines keep
 * their order within a group, while blanks around '=' and repeated headings are not reproduced.
 */
#include "platform/keyfile/KeyFile.h"

#include <algorithm>

namespace zavelle::platform::keyfile {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isAsciiControl(char c) {
    // Without the cast, a UTF-8 byte of 0x80 or more could be negative where char is signed and
    // would pass for a control character.
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
}

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Well-formed UTF-8 without NUL: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == 0) return false;
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        char32_t code = 0;
        // The smallest code point that needs this many bytes; a lower result means an overlong
        // form, such as C0 80, which decodes to 0 and is below 0x80.
        char32_t least = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, code = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, code = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, code = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The last continuation byte is at i + extra, so it must lie inside the text. A lone C3 at
        // the end gives 0 + 1 >= 1 and is refused before the loop reads past the end.
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 << 6 | 0x29
            // = 0xE9.
            code = code << 6 | (c & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// "[name]" with optional blanks after it; the name has no brackets and no control
// characters.
bool groupLine(std::string_view line, std::string_view& name) {
    // A line that fails here is not yet an error; parse goes on to try it as a value. "[a]=1"
    // takes that way and is then refused by isKeyName, because its name starts with a bracket.
    if (line.empty() || line.front() != '[') return false;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    for (char c : line.substr(close + 1))
        if (c != ' ' && c != '\t') return false;
    // The length leaves out both brackets: in "[Values]" close is 7, so six characters are taken
    // from index 1.
    name = line.substr(1, close - 1);
    return true;
}

bool isGroupName(std::string_view name) {
    if (name.empty()) return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '[' || c == ']' || isAsciiControl(c); });
}

// A value name: no '=', brackets only around a trailing locale ("name[sv_SE]"), no blank
// at either end.
bool isKeyName(std::string_view name) {
    std::size_t q = 0;
    while (q < name.size() && name[q] != '=' && name[q] != '[' && name[q] != ']') ++q;
    // An empty name, or one that starts with a bracket, stops at q == 0. That test must come
    // first, since front() and name[q - 1] need at least one character.
    if (q == 0 || name.front() == ' ' || name[q - 1] == ' ') return false;
    if (q < name.size() && name[q] == '[') {
        ++q;
        while (q < name.size() &&
               (isAsciiAlnum(name[q]) || name[q] == '-' || name[q] == '_' || name[q] == '.' ||
                name[q] == '@' || static_cast<unsigned char>(name[q]) >= 0x80))
            ++q;
        if (q >= name.size() || name[q] != ']') return false;
        ++q;
    }
    // Nothing may follow the locale: "name[sv_SE]" ends with q at 11, its full length, while
    // "name[sv]x" stops one short and fails.
    return q == name.size();
}

void fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
}

}  // namespace

bool KeyFile::parse(std::string_view data, std::string* error) {
    // The unnamed entry must exist at all times, because topComment, setTopComment and the
    // searches from index 1 count on it. Every failure below therefore resets to this state and
    // not to an empty vector.
    groups_.assign(1, Group{});
    if (!isUtf8(data)) {
        fail(error, "not UTF-8");
        return false;
    }
    // An index and not a pointer, since adding a group may move the others in memory.
    std::size_t current = 0;
    std::size_t at = 0;
    bool firstNamedSeen = false;
    std::size_t firstNamed = 0;
    while (at < data.size()) {
        std::size_t end = data.find('\n', at);
        std::string_view line;
        if (end == std::string_view::npos) {
            line = data.substr(at);
            at = data.size();
        } else {
            line = data.substr(at, end - at);
            // Only a line that ends in '\n' loses its '\r'; on a last line without '\n' the '\r'
            // stays part of the text.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            at = end + 1;
        }
        std::size_t skip = 0;
        while (skip < line.size() && isBlank(line[skip])) ++skip;
        const std::string_view start = line.substr(skip);

        std::string_view groupName;
        if (start.empty() || start.front() == '#') {
            // Comments and blank lines are kept whole, with their leading blanks, in the group
            // that is open at this point.
            groups_[current].lines.push_back(Line{false, {}, std::string(line)});
        } else if (groupLine(start, groupName)) {
            if (!isGroupName(groupName)) {
                fail(error, "invalid group name: " + std::string(groupName));
                groups_.assign(1, Group{});
                return false;
            }
            // The search skips the unnamed entry. A heading seen before reopens its group: with
            // [A], [B], [A], the values after the third heading join the first [A] and are written
            // back there.
            auto found = std::find_if(groups_.begin() + 1, groups_.end(),
                                      [&](const Group& g) { return g.name == groupName; });
            if (found == groups_.end()) {
                groups_.push_back(Group{true, std::string(groupName), {}});
                found = groups_.end() - 1;
            }
            current = static_cast<std::size_t>(found - groups_.begin());
            if (!firstNamedSeen) firstNamedSeen = true, firstNamed = current;
        } else if (const std::size_t eq = start.find('='); eq != std::string_view::npos && eq > 0) {
            if (current == 0) {
                fail(error, "a value before the first group");
                groups_.assign(1, Group{});
                return false;
            }
            // Blanks around '=' are not part of the name or the value, so "name = text" gives
            // "name" and "text". Blanks at the end of the value are kept.
            std::size_t keyEnd = eq;
            while (keyEnd > 0 && isBlank(start[keyEnd - 1])) --keyEnd;
            const std::string_view name = start.substr(0, keyEnd);
            if (!isKeyName(name)) {
                fail(error, "invalid value name: " + std::string(name));
                groups_.assign(1, Group{});
                return false;
            }
            std::string_view text = start.substr(eq + 1);
            while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
            // Only the first group's Encoding is checked. firstNamed still being 0 cannot match by
            // accident, because values with current == 0 were refused above.
            if (current == firstNamed && name == "Encoding") {
                // The length is tested first, so the five characters exist. Setting bit 0x20
                // ignores case: 'U' is 0x55 and becomes 0x75, 'u'.
                const bool utf8 = text.size() == 5 && (text[0] | 0x20) == 'u' &&
                                  (text[1] | 0x20) == 't' && (text[2] | 0x20) == 'f' &&
                                  text[3] == '-' && text[4] == '8';
                if (!utf8) {
                    fail(error, "unsupported encoding " + std::string(text));
                    groups_.assign(1, Group{});
                    return false;
                }
            }
            // A repeated name is not merged; both lines stay, and value() picks the later one.
            groups_[current].lines.push_back(Line{true, std::string(name), std::string(text)});
        } else {
            fail(error, "a line that is not a value, group or comment: " + std::string(line));
            groups_.assign(1, Group{});
            return false;
        }
    }
    // Empty input also ends here, as a key file without groups.
    return true;
}

KeyFile::Group* KeyFile::findGroup(std::string_view name) {
    // Starting at 1 keeps the unnamed entry from matching an empty name. The returned pointer
    // holds only until groups_ changes.
    for (std::size_t i = 1; i < groups_.size(); ++i)
        if (groups_[i].name == name) return &groups_[i];
    return nullptr;
}

const KeyFile::Group* KeyFile::findGroup(std::string_view name) const {
    return const_cast<KeyFile*>(this)->findGroup(name);
}

std::optional<std::string> KeyFile::value(std::string_view group, std::string_view name) const {
    const Group* g = findGroup(group);
    if (!g) return std::nullopt;
    // Searched from the end, so that the last line of a repeated name wins.
    for (auto line = g->lines.rbegin(); line != g->lines.rend(); ++line)
        if (line->isValue && line->name == name) return line->text;
    return std::nullopt;
}

// The name and text are stored unchecked. The caller must escape line breaks in the text first, or
// serialize would write them as separate lines.
void KeyFile::setValue(std::string_view group, std::string_view name, std::string_view text) {
    Group* g = findGroup(group);
    if (!g) {
        groups_.push_back(Group{true, std::string(group), {}});
        // Taken after push_back, which may move the groups.
        g = &groups_.back();
    }
    for (auto line = g->lines.rbegin(); line != g->lines.rend(); ++line) {
        if (line->isValue && line->name == name) {
            // Changes the last line of that name, the one value() reads.
            line->text = std::string(text);
            return;
        }
    }
    g->lines.push_back(Line{true, std::string(name), std::string(text)});
}

bool KeyFile::remove(std::string_view group, std::string_view name) {
    Group* g = findGroup(group);
    if (!g) return false;
    for (auto line = g->lines.rbegin(); line != g->lines.rend(); ++line) {
        if (line->isValue && line->name == name) {
            // A reverse iterator's base() points one element past the one it refers to, so the
            // iterator is advanced first to make base() land on the line itself.
            g->lines.erase(std::next(line).base());
            return true;
        }
    }
    return false;
}

std::string KeyFile::topComment() const {
    std::string out;
    const auto& lines = groups_.front().lines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        std::string_view text = lines[i].text;
        // Only one '#' goes, and a blank after it stays: "# a" gives " a".
        if (!text.empty() && text.front() == '#') text.remove_prefix(1);
        out += text;
    }
    return out;
}

void KeyFile::setTopComment(std::string_view comment) {
    auto& lines = groups_.front().lines;
    lines.clear();
    std::size_t at = 0;
    while (true) {
        const std::size_t end = comment.find('\n', at);
        // On the last line end is npos, and substr cuts the huge length down to what is left.
        // "a\nb" gives "#a" and "#b"; an empty comment still gives one "#" line.
        lines.push_back(Line{false, {}, "#" + std::string(comment.substr(at, end - at))});
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
}

std::string KeyFile::serialize() const {
    std::string out;
    for (const Group& group : groups_) {
        // Groups stand apart by at least one blank line.
        if (out.size() >= 2 && out[out.size() - 2] != '\n') out += '\n';
        // The unnamed entry has no heading, so it must stay first for its lines to end up above
        // every group.
        if (group.named) out += "[" + group.name + "]\n";
        for (const Line& line : group.lines) {
            if (line.isValue) out += line.name + "=";
            out += line.text;
            out += '\n';
        }
    }
    return out;
}

std::string KeyFile::escape(std::string_view text) {
    std::string out;
    // Stays true across blanks and line breaks until another character appears. Blanks there need
    // an escape because parse drops those that follow '='; later ones are written plainly, so " a
    // b" becomes "\sa b".
    bool leading = true;
    for (char c : text) {
        switch (c) {
            case ' ':
                out += leading ? "\\s" : " ";
                break;
            case '\t':
                out += leading ? "\\t" : "\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\\':
                out += "\\\\";
                leading = false;
                break;
            default:
                out += c;
                leading = false;
                break;
        }
    }
    return out;
}

// One pass from left to right, so an escaped backslash cannot combine with what follows it: the
// three characters \\n give a backslash and an 'n', not a line break.
std::string KeyFile::unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) break;  // a lone '\\' at the end is dropped
        switch (text[i]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                // Kept as it stands.
                out += '\\';
                out += text[i];
                break;
        }
    }
    return out;
}

}  // namespace zavelle::platform::keyfile
