#include "audio/AudioSettings.h"

#include "platform/Services.h"
#include "text/RegistryStore.h"

namespace zavelle {

std::string soundFontSetting() {
    if (!platform::services().settings) return std::string(kDefaultSoundFont);
    RegistryStore store;
    if (!store.open(kProgramKeyPath)) return std::string(kDefaultSoundFont);
    std::string path = store.readStringOr(kSoundFontValue, kDefaultSoundFont);
    return path.empty() ? std::string(kDefaultSoundFont) : path;
}

}  // namespace zavelle
