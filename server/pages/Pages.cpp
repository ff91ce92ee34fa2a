/*
 * Holds the texts in both languages and renders mail texts and HTML pages from mustache templates.
 * Pages::load must succeed before the other methods are used: it fills the tables they read and
 * finds a broken template at start instead of at the first request. A page is rendered twice over,
 * first the named template and then the layout around the result. The tables are only read after
 * load, and parsed page templates are kept per thread.
 */
#include "pages/Pages.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "pages/PageFiles.h"

namespace zavelle::server {

namespace {

using Template = kainjow::mustache::mustache;

// The templates load checks. cachedTemplate makes no check of its own, so a new template should be
// named here too, or a mistake in it shows only when it is rendered.
constexpr const char* kTemplates[] = {"layout",  "message", "top",  "signup",  "token_form",
                                      "getpass", "login",   "user", "sendgame"};

// The index into texts_ and table_; it must agree with the order of `codes` in load.
int slot(Language language) { return language == Language::Swedish ? 1 : 0; }

// Parsed templates are kept per thread: rendering is then free of shared state.
Template& cachedTemplate(std::string_view name) {
    thread_local std::unordered_map<std::string, std::unique_ptr<Template>> cache;
    auto found = cache.find(std::string(name));
    if (found != cache.end()) return *found->second;
    std::string file = std::string(name) + ".mustache";
    auto parsed = std::make_unique<Template>(std::string(pageFile(file)));
    // The reference stays good when the map grows, because the map moves the unique_ptr and not
    // the template it owns.
    Template& result = *parsed;
    cache.emplace(std::string(name), std::move(parsed));
    return result;
}

}  // namespace

bool Pages::load(std::string& error) {
    // The last argument turns exceptions off; a syntax error gives a discarded value instead.
    auto json = nlohmann::json::parse(pageFile("texts.json"), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        error = "texts.json does not parse";
        return false;
    }
    const char* codes[2] = {"en", "sv"};
    for (int i = 0; i < 2; ++i) {
        // A missing language is inserted as null by operator[], so the is_object check catches it
        // as well.
        const auto& table = json[codes[i]];
        if (!table.is_object()) {
            error = std::string("texts.json has no table ") + codes[i];
            return false;
        }
        table_[i] = PageData(PageData::type::object);
        for (const auto& [key, value] : table.items()) {
            if (!value.is_string()) {
                error = "texts.json: " + key + " is not a text";
                return false;
            }
            // Each text is stored twice: texts_ serves the lookups in text(), table_ is what
            // templates see as `t`.
            texts_[i][key] = value.get<std::string>();
            table_[i].set(key, value.get<std::string>());
        }
    }
    for (const char* name : kTemplates) {
        std::string file = std::string(name) + ".mustache";
        if (pageFile(file).empty()) {
            error = "no template " + file;
            return false;
        }
        Template parsed{std::string(pageFile(file))};
        if (!parsed.is_valid()) {
            error = file + ": " + parsed.error_message();
            return false;
        }
    }
    return true;
}

std::string Pages::text(
    Language language, std::string_view key,
    std::initializer_list<std::pair<const char*, std::string>> variables) const {
    const auto& table = texts_[slot(language)];
    auto found = table.find(key);
    // An unknown key comes back as the text itself, so a missing entry shows up in the output and
    // does not fail.
    if (found == table.end()) return std::string(key);
    // This way out skips mustache: a text with {{name}} in it keeps the braces when no variables
    // are given.
    if (variables.size() == 0) return found->second;
    Template plain{found->second};
    // Without this, "&" in a value would come out as "&amp;", which is wrong in plain text.
    plain.set_custom_escape([](const std::string& s) { return s; });
    PageData data(PageData::type::object);
    for (const auto& [name, value] : variables) data.set(name, value);
    return plain.render(data);
}

std::string Pages::page(Language language, std::string_view name, const std::string& title,
                        PageData data, const std::string& otherLanguageUrl) const {
    const PageData& table = table_[slot(language)];
    std::string code(languageCode(language));
    // `t` and `lang` are set last, so callers cannot use these names for values of their own.
    data.set("t", table);
    data.set("lang", code);
    std::string body = cachedTemplate(name).render(data);

    PageData frame(PageData::type::object);
    frame.set("t", table);
    frame.set("lang", code);
    frame.set("other_lang", language == Language::Swedish ? "en" : "sv");
    frame.set("other_language_url", otherLanguageUrl);
    frame.set("title", title);
    // The body is HTML already; escaped again in the layout, its tags would show as text.
    frame.set("body", body);
    return cachedTemplate("layout").render(frame);
}

std::string Pages::message(Language language, const std::string& title,
                           std::initializer_list<std::string> paragraphs,
                           const std::string& otherLanguageUrl, const std::string& linkUrl,
                           const std::string& linkText) const {
    PageData data(PageData::type::object);
    PageData list(PageData::type::list);
    for (const std::string& paragraph : paragraphs) list.push_back(paragraph);
    data.set("paragraphs", list);
    // With no URL the key is left out, so that a mustache section on `link` renders nothing;
    // linkText alone has no effect.
    if (!linkUrl.empty()) {
        PageData link(PageData::type::object);
        link.set("url", linkUrl);
        link.set("text", linkText);
        data.set("link", link);
    }
    return page(language, "message", title, std::move(data), otherLanguageUrl);
}

}  // namespace zavelle::server
