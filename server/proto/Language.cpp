/*
 * Picks the page language from the `lang` parameter and the Accept-Language header. chooseLanguage
 * splits the header into entries, parseWeight turns each weight into a whole number, and
 * matchLanguage says whether the tag is English or Swedish. Entries that fail either step are
 * passed over, so bad input ends in the default and not in an error.
 */
#include "proto/Language.h"

#include <cctype>
#include <string>

namespace zavelle::server {

namespace {

std::string lower(std::string_view text) {
    std::string out;
    for (char c : text) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The primary subtag's language, if it is one of ours.
bool matchLanguage(std::string_view tag, Language& out) {
    // "en-GB" gives "en"; without a hyphen, find returns npos and the whole tag is taken.
    std::string primary = lower(tag.substr(0, tag.find('-')));
    if (primary == "en") {
        out = Language::English;
        return true;
    }
    if (primary == "sv") {
        out = Language::Swedish;
        return true;
    }
    return false;
}

// "q=0.8" into thousandths; false when it is not a valid weight.
bool parseWeight(std::string_view text, int& out) {
    text = trim(text);
    if (text.size() < 2 || (text[0] != 'q' && text[0] != 'Q') || text[1] != '=') return false;
    text.remove_prefix(2);
    if (text.empty() || (text[0] != '0' && text[0] != '1')) return false;
    int value = (text[0] - '0') * 1000;
    text.remove_prefix(1);
    if (!text.empty()) {
        // What is left is "." and at most three digits. "0.85" gives 0 + 800 + 50 = 850; "1.5"
        // gives 1500 and is refused below.
        if (text[0] != '.' || text.size() > 4) return false;
        int scale = 100;
        for (char c : text.substr(1)) {
            if (c < '0' || c > '9') return false;
            value += (c - '0') * scale;
            scale /= 10;
        }
    }
    if (value > 1000) return false;
    out = value;
    return true;
}

}  // namespace

std::string_view languageCode(Language language) {
    return language == Language::Swedish ? "sv" : "en";
}

Language chooseLanguage(std::string_view langParameter, std::string_view acceptLanguage) {
    Language chosen = Language::English;
    // The parameter must be the bare code: "sv-FI" matches as a language but fails the length
    // check.
    if (matchLanguage(trim(langParameter), chosen) && trim(langParameter).size() == 2)
        return chosen;
    int best = 0;
    // Set again because matchLanguage may have written Swedish for a parameter that was then
    // refused.
    chosen = Language::English;
    std::size_t start = 0;
    while (start < acceptLanguage.size()) {
        std::size_t end = acceptLanguage.find(',', start);
        if (end == std::string_view::npos) end = acceptLanguage.size();
        std::string_view entry = acceptLanguage.substr(start, end - start);
        start = end + 1;
        std::size_t semicolon = entry.find(';');
        std::string_view tag = trim(entry.substr(0, semicolon));
        int weight = 1000;
        if (semicolon != std::string_view::npos &&
            !parseWeight(entry.substr(semicolon + 1), weight))
            continue;
        Language language;
        // Strictly greater keeps the earlier entry on a tie and leaves out q=0. For "sv;q=0.8,
        // en-GB;q=0.9", Swedish is taken at 800 and then English at 900.
        if (weight > best && matchLanguage(tag, language)) {
            best = weight;
            chosen = language;
        }
    }
    return chosen;
}

}  // namespace zavelle::server
