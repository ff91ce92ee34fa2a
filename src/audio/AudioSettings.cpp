/*
 * Looks up the soundfont path in the settings store and falls back to the built-in default when
 * the store or the value is unavailable.
 */
#include "audio/AudioSettings.h"

#include "platform/Services.h"
#include "text/RegistryStore.h"

namespace zavelle::audio {

std::string soundFontSetting() {
    if (!platform::services().settings) return std::string(kDefaultSoundFont);
    text::RegistryStore store;
    if (!store.open(text::kProgramKeyPath)) return std::string(kDefaultSoundFont);
    std::string path = store.readStringOr(kSoundFontValue, kDefaultSoundFont);
    // A stored empty string counts as unset.
    return path.empty() ? std::string(kDefaultSoundFont) : path;
}

}  // namespace zavelle::audio
