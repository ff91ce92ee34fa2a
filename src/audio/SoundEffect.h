#pragma once
// One sound effect from a WAVE resource: a static source buffer and two duplicates sharing
// its data, so that a one-shot can overlap itself; or, when the device's mixer was not
// ready at load, the simple player.
#include <cstdint>

#include "audio/SoundDevice.h"
#include "engine/SceneNode.h"
#include "audio/SoundSystem.h"

namespace zavelle::audio {

class SoundEffect : public engine::SceneNode {
  public:
    explicit SoundEffect(SoundDevice& device);
    ~SoundEffect() override;

    // Loads WAVE resource `id`. False (and unloaded) when the program has no such resource,
    // or when the mixer refuses it (cannot take the sound or make its two duplicates); the
    // device then notes the refusal, which the shell tells the user about before it ends.
    bool load(int id);
    void play();
    void stop();
    void unload();

    std::int32_t volume = 0;  // hundredths of a dB, applied to all three buffers at play
    std::int32_t pan = 0;     // -10000..10000, applied to the source buffer at play
    bool looping = false;
    int resourceId = 0;
    std::int32_t nextVoice = 0;  // duplicate for the next one-shot: 0 -> buffer 1, 1 -> 2
    bool useDirectSound = false;
    bool loaded = false;
    audio::SoundBuffer* buffers[3] = {nullptr, nullptr, nullptr};

  private:
    void releaseBuffers();
    SoundDevice& device_;
};

}  // namespace zavelle::audio
