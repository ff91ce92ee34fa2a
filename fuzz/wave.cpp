// Fuzz target: bytes as a WAVE resource -> parseWave, the format's fields, a mixer buffer
// filled from the data and played (one-shot and looping) through the mixer for a while.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/SoftwareMixer.h"
#include "audio/WaveFile.h"
#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/headless/RenderedAudio.h"

namespace {

using namespace zavelle;

class OneWave : public platform::Resources {
  public:
    bool find(platform::ResourceType type, int id, platform::ResourceBlob& out) override {
        if (type != platform::ResourceType::WAVE || id != 1) return false;
        out = blob;
        return true;
    }
    platform::ResourceBlob blob;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The parser sees exactly the bytes given: a copy of their own, so reads past the end trip.
    std::vector<std::uint8_t> bytes(data, data + size);
    const std::uint8_t* format = nullptr;
    const std::uint8_t* pcm = nullptr;
    std::uint32_t pcmSize = 0;
    if (audio::parseWave(bytes.data(), bytes.size(), &format, &pcm, &pcmSize)) {
        if (pcm + pcmSize > bytes.data() + bytes.size()) __builtin_trap();
        audio::readWaveFormat(format, bytes.data() + bytes.size());
    }

    static OneWave resources;
    static platform::headless::RenderedAudio output;
    static audio::SoftwareMixer mixer(&output);
    platform::services().resources = &resources;
    resources.blob = {bytes.data(), bytes.size()};
    if (!mixer.mixerOpen()) mixer.openMixer(nullptr);
    if (audio::SoundBuffer* buffer = audio::loadWaveBuffer(&mixer, 1)) {
        audio::SoundBuffer* copy = mixer.duplicateBuffer(buffer);
        buffer->play(true);
        if (copy) copy->play(false);
        output.render(700);
        mixer.releaseBuffer(buffer);
        if (copy) mixer.releaseBuffer(copy);
    }
    // The simple player reads the resource in place.
    if (mixer.playSound(1, size & 1)) output.render(300);
    mixer.playSound(0, false);
    return 0;
}
