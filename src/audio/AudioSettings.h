#pragma once
// The audio's settings: the soundfont the music is played with, a string value of the
// program's settings key.
#include <string>
#include <string_view>

namespace zavelle::audio {

inline constexpr std::string_view kSoundFontValue = "soundFont";

// The soundfont path stored in the program's key of the running backend's settings, or
// `defaultPath` (the synthesiser's own, which its backend knows) when there is none (or no
// settings store).
std::string soundFontSetting(std::string_view defaultPath);

}  // namespace zavelle::audio
