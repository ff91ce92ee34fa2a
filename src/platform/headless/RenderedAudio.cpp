/*
 * Stands in for a sound device by pulling samples from the renderer whenever render is called.
 * open only remembers the renderer, which must live until close.
 */
#include "platform/headless/RenderedAudio.h"

#include <algorithm>

#include "audio/WaveWriter.h"

namespace zavelle::platform::headless {

bool RenderedAudio::open(AudioRenderer& renderer, std::uint32_t sampleRate) {
    if (noDevice_ || sampleRate == 0) return false;
    renderer_ = &renderer;
    sampleRate_ = sampleRate;
    return true;
}

void RenderedAudio::close() { renderer_ = nullptr; }

void RenderedAudio::render(std::size_t frames) {
    // Zeroed first, two samples a frame, so that without a renderer the pass is silence and still
    // recorded.
    scratch_.assign(2 * frames, 0);
    if (renderer_) renderer_->render(scratch_.data(), frames);
    if (recording_) recorded_.insert(recorded_.end(), scratch_.begin(), scratch_.end());
}

// At 44100 Hz this is 1764 frames, or 3528 samples.
void RenderedAudio::renderPass() { render(static_cast<std::size_t>(sampleRate_) * kPassMs / 1000); }

bool RenderedAudio::writeRecording(const std::string& path, std::string* error) const {
    return audio::writeWaveFile(path, recorded_.data(), recorded_.size(), sampleRate_, 2, error);
}

}  // namespace zavelle::platform::headless
