#pragma once
// The page language: English or Swedish.
#include <string_view>

namespace zavelle::server {

enum class Language { English, Swedish };

// "en" or "sv".
std::string_view languageCode(Language language);

// `?lang=` wins when it names one of the two; otherwise the Accept-Language entry with the
// highest weight among English and Swedish (the earlier one on a tie); English by default.
Language chooseLanguage(std::string_view langParameter, std::string_view acceptLanguage);

}  // namespace zavelle::server
