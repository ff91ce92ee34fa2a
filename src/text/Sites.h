#pragma once
// The web addresses that the texts show; the online settings' defaults agree with these.
#include <string_view>

// Literal macros so that the text tables can splice them into their string literals.
#define ZAVELLE_MAKER_SITE "www.ovuno.com"
#define ZAVELLE_CHANNEL_SITE "www.tevelo.com"

namespace zavelle::text {
inline constexpr std::string_view kMakerSite = ZAVELLE_MAKER_SITE;
inline constexpr std::string_view kChannelSite = ZAVELLE_CHANNEL_SITE;
}  // namespace zavelle::text
