/*
 * Reads the soundfont path afresh on each call, with the caller's default as the answer whenever a
 * step yields nothing.
 */
#include "audio/AudioSettings.h"

#include "platform/Services.h"
#include "text/RegistryStore.h"

namespace zavelle::audio {

std::string soundFontSetting(std::string_view defaultPath) {
    if (!platform::services().settings) return std::string(defaultPath);
    text::RegistryStore store;
    if (!store.open(text::kProgramKeyPath)) return std::string(defaultPath);
    std::string path = store.readStringOr(kSoundFontValue, defaultPath);
    // A value stored as an empty string counts as unset.
    return path.empty() ? std::string(defaultPath) : path;
}

}  // namespace zavelle::audio
