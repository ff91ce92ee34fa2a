#pragma once
// The simulator's sound output: no device; each pass renders exactly 40 ms of the mix,
// kept as a recording when asked for.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/AudioOutput.h"

namespace zavelle::platform::headless {

class RenderedAudio : public AudioOutput {
  public:
    static constexpr std::uint32_t kPassMs = 40;

    bool open(AudioRenderer& renderer, std::uint32_t sampleRate) override;
    void close() override;

    // When set, open fails as it does on a machine without a sound device.
    void setNoDevice(bool noDevice) { noDevice_ = noDevice; }
    void setRecording(bool recording) { recording_ = recording; }

    // Renders `frames` frames (silence while nothing is open) and records them.
    void render(std::size_t frames);
    // Exactly 40 ms at the rate in force.
    void renderPass();

    std::uint32_t sampleRate() const { return sampleRate_; }
    // Interleaved stereo.
    const std::vector<std::int16_t>& recording() const { return recorded_; }
    void clearRecording() { recorded_.clear(); }
    bool writeRecording(const std::string& path, std::string* error = nullptr) const;

  private:
    AudioRenderer* renderer_ = nullptr;
    std::uint32_t sampleRate_ = 44100;
    bool noDevice_ = false;
    bool recording_ = false;
    std::vector<std::int16_t> scratch_;
    std::vector<std::int16_t> recorded_;
};

}  // namespace zavelle::platform::headless
