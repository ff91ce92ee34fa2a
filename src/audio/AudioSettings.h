#pragma once
// The audio's settings: the soundfont the music is played with, a string value of the
// program's settings key.
#include <string>
#include <string_view>

namespace zavelle::audio {

inline constexpr std::string_view kSoundFontValue = "soundFont";
// Debian's General MIDI soundfont; none on Windows, where the system plays MIDI itself.
#ifdef _WIN32
inline constexpr std::string_view kDefaultSoundFont = "";
#else
inline constexpr std::string_view kDefaultSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";
#endif

// The soundfont path stored in the program's key of the running backend's settings, or
// the default when there is none (or no settings store).
std::string soundFontSetting();

}  // namespace zavelle::audio
