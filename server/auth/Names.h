#pragma once
// Display names on the top list: no two that read alike, none that reorders or hides text.
#include <string>
#include <string_view>

namespace zavelle::server {

// The form names are compared in: letters in lower case, accents off Latin letters, Greek and
// Cyrillic letters that look Latin taken as those, look-alike digits and signs as the letters
// they pass for (0 o, 1 i | ! l, 5 $ s), and spaces, dots, hyphens and underscores dropped.
// Empty for a name of nothing but those.
std::string displayNameKey(std::string_view name);

// A format character: bidirectional marks, embeddings, overrides and isolates, zero-width
// characters, the soft hyphen, word joiners, tags and the like (valid UTF-8 expected).
bool hasFormatCharacter(std::string_view name);

}  // namespace zavelle::server
