/*
 * Splits form text at '&' and '=' before decoding, so that an escaped separator stays part of its
 * name or value. Query keeps the decoded pairs in the order they came, duplicates included, and
 * its lookups scan that list. redactTarget walks the raw text in the same way but copies it
 * instead of storing it, so that the logged target keeps its original spelling except where a
 * value is hidden.
 */
#include "proto/Query.h"

#include <algorithm>

#include "proto/Numbers.h"

namespace zavelle::server {

bool percentDecode(std::string_view text, std::string& out, bool plusIsSpace) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%41" passes with i = 0 and size 3, "%4" fails
            // with size 2.
            if (i + 2 >= text.size()) return false;
            int high = hexDigitValue(text[i + 1]);
            int low = hexDigitValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return true;
}

std::string percentEncode(std::string_view text) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that a byte above 127 indexes the digit table correctly: 0xE9 becomes "%E9",
    // where a signed char could give a negative index.
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

Query Query::parse(std::string_view text) {
    Query query;
    std::size_t start = 0;
    // Ends because the last pair sets start to one past the size. A trailing '&' gives one more
    // round with an empty pair, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view pair = text.substr(start, end - start);
        if (!pair.empty()) {
            std::size_t eq = pair.find('=');
            // Without a '=' eq is npos, and substr then takes the whole pair as the name.
            std::string_view rawName = pair.substr(0, eq);
            std::string_view rawValue =
                eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
            std::string name, value;
            if (!percentDecode(rawName, name) || !percentDecode(rawValue, value)) {
                // The other pairs are still read: "a=%4&b=2" keeps b and counts one malformed
                // pair. It is for the caller to look at the count.
                ++query.malformed_;
            } else if (!name.empty()) {
                query.pairs_.emplace_back(std::move(name), std::move(value));
            }
        }
        start = end + 1;
    }
    return query;
}

Query Query::fromTarget(std::string_view target) {
    // The fragment goes first, so that a '?' behind the '#' does not start a query.
    std::size_t hash = target.find('#');
    if (hash != std::string_view::npos) target = target.substr(0, hash);
    std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) return Query();
    return parse(target.substr(mark + 1));
}

std::optional<std::string> Query::get(std::string_view name) const {
    for (const auto& [key, value] : pairs_)
        if (key == name) return value;
    return std::nullopt;
}

// An absent name and an empty value look the same here; get() tells them apart.
std::string Query::value(std::string_view name) const { return get(name).value_or(std::string()); }

std::size_t Query::count(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(
        pairs_.begin(), pairs_.end(), [&](const auto& pair) { return pair.first == name; }));
}

std::string redactTarget(std::string_view target, const std::vector<std::string_view>& secrets) {
    std::size_t mark = target.find('?');
    std::string out(target.substr(0, mark));
    // A proof link's path is its token.
    if (out.rfind("/proof/", 0) == 0) out = "/proof/***";
    if (mark == std::string_view::npos) return out;
    out += '?';
    std::string_view rest = target.substr(mark + 1);
    std::size_t start = 0;
    bool first = true;
    while (start <= rest.size()) {
        std::size_t end = rest.find('&', start);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view pair = rest.substr(start, end - start);
        // The separator is written back even around empty pairs, so "a=1&&b=2" comes out unchanged
        // when neither name is secret.
        if (!first) out += '&';
        first = false;
        std::size_t eq = pair.find('=');
        std::string name;
        bool secret = false;
        // Compared in decoded form, so that "%74oken" is recognised as "token".
        if (percentDecode(pair.substr(0, eq), name)) {
            secret = std::find(secrets.begin(), secrets.end(), name) != secrets.end();
        } else {
            secret = true;  // cannot tell: keep it out of the log
        }
        // "token=abc" becomes "token=***"; a secret without a '=' is hidden whole, as there is no
        // name to keep apart.
        if (secret && eq != std::string_view::npos) {
            out += pair.substr(0, eq + 1);
            out += "***";
        } else if (secret) {
            out += "***";
        } else {
            out += pair;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace zavelle::server
