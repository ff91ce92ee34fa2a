#pragma once
// The HTML pages and mail texts, English and Swedish: mustache templates with every value
// HTML-escaped unless a template asks otherwise, the texts from texts.json.
#include <initializer_list>
#include <kainjow/mustache.hpp>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "proto/Language.h"

namespace zavelle::server {

using PageData = kainjow::mustache::data;

class Pages {
  public:
    // Reads the built-in texts and checks that every template parses; false with `error`.
    bool load(std::string& error);

    // The text of `key`, its {{variables}} filled in, as plain text (not escaped).
    std::string text(
        Language language, std::string_view key,
        std::initializer_list<std::pair<const char*, std::string>> variables = {}) const;

    // The page: template `name` rendered with `data` (and the language's texts as `t`), set
    // in the layout under `title`. `otherLanguageUrl` is the same page in the other language.
    std::string page(Language language, std::string_view name, const std::string& title,
                     PageData data, const std::string& otherLanguageUrl) const;

    // A page of paragraphs and an optional link.
    std::string message(Language language, const std::string& title,
                        std::initializer_list<std::string> paragraphs,
                        const std::string& otherLanguageUrl, const std::string& linkUrl = {},
                        const std::string& linkText = {}) const;

  private:
    std::map<std::string, std::string, std::less<>> texts_[2];
    PageData table_[2];
};

}  // namespace zavelle::server
