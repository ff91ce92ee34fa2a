#pragma once
// The portable software mixer behind the sound seam: static buffers whose duplicates share
// one copy of the data, per-buffer volume (hundredths of a dB) and pan, status, looping and
// one-shot play, stop without rewind; the simple one-sound player on a voice of its own;
// and sample sources (the music) added into the same output. Thread-safe: the output pulls
// on its own thread while the program plays and stops on the main thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/AudioOutput.h"
#include "audio/SoundSystem.h"

namespace zavelle::audio {

// The output level of a mixed level: unchanged up to kKnee, then bent smoothly towards 1.
float softLimit(float level);

class SoftwareMixer : public audio::SoundSystem, public platform::AudioRenderer {
  public:
    static constexpr std::uint32_t kSampleRate = 44100;
    // Effects are summed at this gain, so that a few overlapping ones and the music seldom
    // reach the top; what does is bent under it (soft knee) rather than clipped.
    static constexpr float kEffectsGain = 0.5f;
    static constexpr float kKnee = 0.75f;

    explicit SoftwareMixer(platform::AudioOutput* output);
    ~SoftwareMixer() override;

    // When false, openMixer fails as a machine without a mixer would, and the effects fall
    // back to the simple player (which still plays through the output).
    void setMixerAvailable(bool available) { mixerAvailable_ = available; }

    bool openMixer(const void* window) override;
    bool mixerOpen() const override;
    audio::SoundBuffer* createBuffer(const audio::WaveFormat& format, std::uint32_t bytes) override;
    audio::SoundBuffer* duplicateBuffer(audio::SoundBuffer* source) override;
    void releaseBuffer(audio::SoundBuffer* buffer) override;
    void closeMixer() override;
    bool playSound(int resourceId, bool loop) override;

    // Opens the output if it is not open yet (tried once); true when it is open.
    bool openOutput();
    void closeOutput();

    // Every buffer reports itself lost until restored (as when the device was taken away).
    void loseBuffers();

    void addSource(platform::SampleSource* source);
    void removeSource(platform::SampleSource* source);

    // AudioRenderer: mixes the playing buffers, the simple player and the sources.
    void render(std::int16_t* stereo, std::size_t frames) override;
    // The same, as float frames (added to nothing: `stereo` is overwritten).
    void renderFloat(float* stereo, std::size_t frames);

    class Voice;
    struct WaveData;

  private:
    friend class Voice;
    Voice* makeVoice(std::shared_ptr<const WaveData> data);

    platform::AudioOutput* output_;
    bool mixerAvailable_ = true;
    bool mixerOpen_ = false;
    bool outputOpen_ = false;
    bool outputFailed_ = false;

    mutable std::mutex mutex_;  // guards the voices, their state and the simple player
    std::vector<std::unique_ptr<Voice>> voices_;
    std::unique_ptr<Voice> simple_;
    int simpleResource_ = 0;

    std::mutex sourcesMutex_;
    std::vector<platform::SampleSource*> sources_;
};

// True when the mixer can play `format`: integer PCM, 1 or 2 channels, 8 or 16 bits, a rate
// from 100 to 200000 Hz, and a block size that matches.
bool mixerAccepts(const audio::WaveFormat& format);

}  // namespace zavelle::audio
