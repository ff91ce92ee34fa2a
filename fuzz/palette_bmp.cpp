// Fuzz target: bytes as a BITMAP resource -> Palette. A refused bitmap must leave the
// entries untouched; an accepted one must bump the version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/Palette.h"
#include "platform/Resources.h"
#include "platform/Services.h"

namespace {

using namespace zavelle;

class OneBitmap : public platform::Resources {
  public:
    bool find(platform::ResourceType type, int id, platform::ResourceBlob& out) override {
        if (type != platform::ResourceType::BITMAP || id != 1) return false;
        out = blob;
        return true;
    }
    platform::ResourceBlob blob;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static OneBitmap resources;
    platform::services().resources = &resources;
    resources.blob = {data, size};

    engine::Palette palette;
    palette.gradient(0, 256, 1, 2, 3, 200, 100, 50);
    const auto before = palette.entries;
    const std::uint32_t version = palette.version;
    // The id has no file to fall back on in the fuzzing directory ("1" is not created).
    const bool loaded = palette.loadFromBitmap(1);
    if (!loaded && std::memcmp(&before, &palette.entries, sizeof before) != 0) std::abort();
    if (loaded != (palette.version != version)) std::abort();
    return 0;
}
