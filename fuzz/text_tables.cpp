// Fuzz target: bytes as a text table string -> the parser and the table's look-up (a later
// duplicate wins); the same bytes through the Windows-1252 <-> UTF-8 conversions, which
// round-trip; and as typed text through the URL query escaping, which decodes back to the
// same bytes and never adds a parameter to the URLs it goes into.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "online/OnlineSettings.h"
#include "online/WebLinks.h"
#include "text/Cp1252.h"
#include "text/TextTable.h"

namespace {

using namespace zavelle;
using namespace zavelle::online;
using namespace zavelle::text;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // the escaping writes upper-case digits only
}

// Percent-decoding of what encodeQueryValue wrote; traps on anything it must not write.
std::string decodeQueryValue(const std::string& encoded) {
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += c;
            continue;
        }
        if (c != '%' || i + 2 >= encoded.size() || hexValue(encoded[i + 1]) < 0 ||
            hexValue(encoded[i + 2]) < 0)
            __builtin_trap();
        out += static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]));
        i += 2;
    }
    return out;
}

void tables(const std::string& bytes) {
    std::vector<TextEntry> entries;
    if (!parseTextTable(bytes, entries)) {
        if (!entries.empty()) __builtin_trap();
        return;
    }
    std::map<std::string, std::string> last;
    std::string rebuilt;
    for (const TextEntry& e : entries) {
        if (e.key.find("|str|") != std::string::npos || e.text.find("|key|") != std::string::npos)
            __builtin_trap();
        last[e.key] = e.text;
        rebuilt += "|key|" + e.key + "|str|" + e.text;
    }
    // Up to a NUL the string is the entries it was read as.
    std::vector<TextEntry> again;
    if (!parseTextTable(rebuilt, again) || again.size() != entries.size()) __builtin_trap();
    TextTable table;
    if (!table.setLanguage(bytes)) __builtin_trap();
    for (const auto& [key, text] : last)
        if (std::string(table.lookup(key)) != text.substr(0, text.find('\0'))) __builtin_trap();
}

void conversions(const std::string& bytes) {
    // Every byte string survives Windows-1252 -> UTF-8 -> Windows-1252.
    const std::string utf8 = cp1252ToUtf8(bytes);
    std::string back;
    if (!isValidUtf8(utf8) || !utf8ToCp1252Strict(utf8, back) || back != bytes) __builtin_trap();
    // UTF-8 that converts strictly converts back to itself; the lossy form keeps one byte a
    // character and agrees with the strict one where that succeeds.
    std::string strict;
    const bool ok = utf8ToCp1252Strict(bytes, strict);
    if (ok && cp1252ToUtf8(strict) != bytes) __builtin_trap();
    if (ok && utf8ToCp1252(bytes) != strict) __builtin_trap();
    if (ok && !isValidUtf8(bytes)) __builtin_trap();
}

void queries(const std::string& bytes) {
    const std::string encoded = encodeQueryValue(bytes);
    if (decodeQueryValue(encoded) != bytes) __builtin_trap();
    // Two typed addresses in the send-the-game URL: its query holds exactly its four names.
    const std::size_t half = bytes.size() / 2;
    const std::string url = sendGameUrl(onlineSettings(), "00000000-0000-0000-0000-000000000000",
                                        27, bytes.substr(0, half), bytes.substr(half));
    const std::string query = url.substr(url.find('?') + 1);
    std::vector<std::string> names;
    std::vector<std::string> values;
    for (std::size_t at = 0; at <= query.size();) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(at, end - at);
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos) __builtin_trap();
        names.push_back(pair.substr(0, eq));
        values.push_back(decodeQueryValue(pair.substr(eq + 1)));
        at = end + 1;
    }
    if (names != std::vector<std::string>{"computerid", "gameid", "from", "to"}) __builtin_trap();
    if (values[2] != bytes.substr(0, half) || values[3] != bytes.substr(half)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    tables(bytes);
    conversions(bytes);
    queries(bytes);
    return 0;
}
