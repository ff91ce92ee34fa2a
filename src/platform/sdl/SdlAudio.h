#pragma once
// The desktop's sound output: an SDL2 audio device (audio subsystem only) whose callback
// pulls the mix, on SDL's audio thread.
#include <cstdint>

#include "platform/AudioOutput.h"

namespace zavelle::platform::sdl {

class SdlAudio : public AudioOutput {
  public:
    SdlAudio() = default;
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // False when SDL's audio cannot start or no device opens (CI machines, Xvfb): the
    // program then runs silently.
    bool open(AudioRenderer& renderer, std::uint32_t sampleRate) override;
    void close() override;

  private:
    static void callback(void* user, std::uint8_t* stream, int length);

    AudioRenderer* renderer_ = nullptr;
    std::uint32_t device_ = 0;
    bool subsystem_ = false;
};

}  // namespace zavelle::platform::sdl
