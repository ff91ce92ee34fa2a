#pragma once
// Where the mixed sound goes: a backend's output device (a callback on its own thread) or a
// buffer the simulator fills pass by pass. The output pulls frames from its renderer.
#include <cstddef>
#include <cstdint>

namespace zavelle::platform {

// Produces interleaved stereo 16-bit frames at the rate the output was opened with.
class AudioRenderer {
  public:
    virtual ~AudioRenderer() = default;
    virtual void render(std::int16_t* stereo, std::size_t frames) = 0;
};

class AudioOutput {
  public:
    virtual ~AudioOutput() = default;
    // Starts pulling from `renderer` at `sampleRate` frames a second; false when there is
    // no device.
    virtual bool open(AudioRenderer& renderer, std::uint32_t sampleRate) = 0;
    // Stops pulling; no render call runs after it returns.
    virtual void close() = 0;
};

// Something that adds its own sound to the mix (the music): `frames` interleaved stereo
// float frames, added to what `stereo` holds.
class SampleSource {
  public:
    virtual ~SampleSource() = default;
    virtual void mixInto(float* stereo, std::size_t frames) = 0;
};

}  // namespace zavelle::platform
