/*
 * Mixes sound effects, one simple sound and outside sample sources into 16-bit stereo for the
 * audio output. Each voice keeps its own position, volume and pan over wave data that duplicates
 * share. The output calls for samples; voices are resampled and added into a float buffer, sources
 * add theirs on top, and a soft limiter bends the sum into range before conversion. One mutex
 * guards the voices, which the program's thread changes while the output renders, and another
 * guards the list of sources.
 */
#include "audio/SoftwareMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/WaveFile.h"
#include "platform/Resources.h"
#include "platform/Services.h"

namespace zavelle::audio {

// Held by shared_ptr, so it lives until the last voice using it is gone, and samples written
// through one voice are heard from its duplicates.
struct SoftwareMixer::WaveData {
    std::vector<std::uint8_t> owned;  // empty when the bytes are a resource's, used in place
    // Points into owned or into the resource, which must then stay in memory as long as the data
    // does.
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    audio::WaveFormat format;
    // Whole frames only: 10 bytes of 4-byte frames give 2, and the last 2 bytes are not played.
    std::uint32_t frames = 0;
};

namespace {

// Hundredths of a decibel to a linear factor; the bottom of the range is silence.
float decibelGain(std::int32_t hundredths) {
    if (hundredths <= audio::kVolumeMin) return 0.0f;
    if (hundredths >= 0) return 1.0f;
    // Dividing by 2000 turns hundredths into decibels and then into an amplitude exponent: -600
    // gives 10^-0.3, about 0.5.
    return std::pow(10.0f, static_cast<float>(hundredths) / 2000.0f);
}

// Frames mixed at a time; the desktop's audio period is two of these.
constexpr std::size_t kChunkFrames = 1024;

}  // namespace

// One playing instance of some wave data. The SoundBuffer methods that touch its state take the
// mixer's mutex themselves, so they must not be called with it held; mixInto, loseLocked and
// updateGains rely on the caller holding it.
class SoftwareMixer::Voice : public audio::SoundBuffer {
  public:
    Voice(SoftwareMixer& mixer, std::shared_ptr<WaveData> data)
        : mixer_(mixer), data_(std::move(data)) {
        // A source at half the output rate gives 0x80000000, half a frame, so each source frame
        // spans two output frames.
        step_ = (static_cast<std::uint64_t>(data_->format.samplesPerSec) << 32) / kSampleRate;
    }

    bool lock(std::uint32_t offset, std::uint32_t bytes, std::uint8_t** first,
              std::uint32_t* firstBytes, std::uint8_t** second,
              std::uint32_t* secondBytes) override {
        std::lock_guard guard(mixer_.mutex_);
        // A resource's bytes are used in place and are not for writing, so a voice without owned
        // data is refused.
        if (lost_ || data_->owned.empty()) return false;
        // Subtracting from size instead of adding to offset keeps a large byte count from wrapping
        // past the check.
        if (offset > data_->size || bytes > data_->size - offset || bytes == 0) return false;
        if (first) *first = data_->owned.data() + offset;
        if (firstBytes) *firstBytes = bytes;
        if (second) *second = nullptr;
        if (secondBytes) *secondBytes = 0;
        return true;
    }
    bool unlock() override { return true; }

    bool getStatus(std::uint32_t* status) override {
        if (!status) return false;
        std::lock_guard guard(mixer_.mutex_);
        *status = (playing_ ? audio::kSoundPlaying : 0) |
                  (playing_ && looping_ ? audio::kSoundLooping : 0) |
                  (lost_ ? audio::kSoundLost : 0);
        return true;
    }
    bool restore() override {
        std::lock_guard guard(mixer_.mutex_);
        // Only lifts the mark: the samples are untouched, and the voice stays silent until play is
        // called.
        lost_ = false;
        return true;
    }
    bool setVolume(std::int32_t volume) override {
        if (volume < audio::kVolumeMin || volume > audio::kVolumeMax) return false;
        std::lock_guard guard(mixer_.mutex_);
        volume_ = volume;
        updateGains();
        return true;
    }
    bool setPan(std::int32_t pan) override {
        if (pan < audio::kPanLeft || pan > audio::kPanRight) return false;
        std::lock_guard guard(mixer_.mutex_);
        pan_ = pan;
        updateGains();
        return true;
    }
    bool play(bool looping) override {
        std::lock_guard guard(mixer_.mutex_);
        if (lost_) return false;
        playing_ = true;  // already playing: goes on from where it is
        looping_ = looping;
        return true;
    }
    bool stop() override {
        std::lock_guard guard(mixer_.mutex_);
        // The position is kept, so a later play resumes here; only a one-shot that runs out goes
        // back to the start.
        playing_ = false;
        return true;
    }

    // Adds `frames` output frames of this voice into `out`; the mixer's lock is held.
    void mixInto(float* out, std::size_t frames, float gain) {
        if (!playing_) return;
        const audio::WaveFormat& f = data_->format;
        // Without frames the end position would be 0, and the modulo in mixFormat would divide by
        // it.
        if (data_->frames == 0) {
            playing_ = false;
            position_ = 0;
            return;
        }
        float left = gainLeft_ * gain;
        float right = gainRight_ * gain;
        // The format is chosen once per call, not per sample. Anything that is not 8-bit or mono
        // is 16-bit or stereo here, because mixerAccepts let the data in.
        if (f.bitsPerSample == 8)
            f.channels == 1 ? mixFormat<8, 1>(out, frames, left, right)
                            : mixFormat<8, 2>(out, frames, left, right);
        else
            f.channels == 1 ? mixFormat<16, 1>(out, frames, left, right)
                            : mixFormat<16, 2>(out, frames, left, right);
    }

    void loseLocked() {
        lost_ = true;
        playing_ = false;
    }

    std::shared_ptr<WaveData> data() const { return data_; }
    std::uint64_t position() const { return position_; }

  private:
    void updateGains() {
        float gain = decibelGain(volume_);
        // Pan weakens only the far side: a pan of 600 brings the left to about half and leaves the
        // right at the volume's gain.
        gainLeft_ = gain * (pan_ > 0 ? decibelGain(-pan_) : 1.0f);
        gainRight_ = gain * (pan_ < 0 ? decibelGain(pan_) : 1.0f);
    }

    template <int Bits, int Channels>
    float sampleAt(std::uint32_t frame, int channel) const {
        const std::uint8_t* p = data_->bytes + frame * data_->format.blockAlign;
        if constexpr (Bits == 8) {
            // 8-bit samples are unsigned around 128: 0 becomes -1, 128 becomes 0.
            return (static_cast<int>(p[Channels == 2 ? channel : 0]) - 128) * (1.0f / 128.0f);
        } else {
            const std::uint8_t* s = p + (Channels == 2 ? channel * 2 : 0);
            // Put together from two bytes, low one first, so the data needs no alignment; the cast
            // restores the sign.
            auto v = static_cast<std::int16_t>(s[0] | (s[1] << 8));
            return v * (1.0f / 32768.0f);
        }
    }

    template <int Bits, int Channels>
    void mixFormat(float* out, std::size_t frames, float left, float right) {
        const std::uint32_t count = data_->frames;
        const std::uint64_t end = static_cast<std::uint64_t>(count) << 32;
        if (position_ >= end) position_ %= end;  // the data may have shrunk under a duplicate
        for (std::size_t i = 0; i < frames; ++i) {
            // The high 32 bits are the frame and the low 32 the fraction: 0x280000000 lies halfway
            // between frames 2 and 3.
            auto index = static_cast<std::uint32_t>(position_ >> 32);
            float frac = static_cast<float>(position_ & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
            // The last frame blends into the first when looping, which avoids a jump at the seam;
            // a one-shot repeats its last frame instead of reading past the end.
            std::uint32_t after = index + 1 < count ? index + 1 : (looping_ ? 0 : index);
            float l0 = sampleAt<Bits, Channels>(index, 0);
            float l1 = sampleAt<Bits, Channels>(after, 0);
            float l = l0 + (l1 - l0) * frac;
            float r = l;
            if constexpr (Channels == 2) {
                float r0 = sampleAt<Bits, Channels>(index, 1);
                float r1 = sampleAt<Bits, Channels>(after, 1);
                r = r0 + (r1 - r0) * frac;
            }
            out[2 * i] += l * left;
            out[2 * i + 1] += r * right;
            position_ += step_;
            if (position_ >= end) {
                if (!looping_) {  // a one-shot ends with its last sample and rewinds
                    playing_ = false;
                    position_ = 0;
                    return;
                }
                // Keeps the fraction past the end, so the loop's pitch stays even, and copes with
                // a step longer than the whole sound.
                position_ %= end;
            }
        }
    }

    // Its mutex is used throughout, so a voice must not outlive the mixer.
    SoftwareMixer& mixer_;
    std::shared_ptr<WaveData> data_;
    std::uint64_t step_ = 0;      // source frames per output frame, 32.32 fixed point
    std::uint64_t position_ = 0;  // in source frames, 32.32 fixed point
    bool playing_ = false;
    bool looping_ = false;
    bool lost_ = false;
    std::int32_t volume_ = 0;
    std::int32_t pan_ = 0;
    float gainLeft_ = 1.0f;
    float gainRight_ = 1.0f;
};

// Leaves levels up to the knee alone and bends louder ones towards 1 without a corner, as tanh
// starts with slope 1. With a knee of 0.8, a level of 1.0 would come out as 0.8 + 0.2 * 0.762,
// about 0.95.
float softLimit(float level) {
    constexpr float knee = SoftwareMixer::kKnee;
    constexpr float room = 1.0f - knee;
    float size = std::fabs(level);
    if (size <= knee) return level;
    float bent = knee + room * std::tanh((size - knee) / room);
    return level < 0 ? -bent : bent;
}

// The gate for all wave data. It makes blockAlign nonzero, so callers check here before dividing
// by it, and consistent with the sample layout sampleAt reads: 16-bit stereo must have 4.
bool mixerAccepts(const audio::WaveFormat& f) {
    if (f.formatTag != 1) return false;
    if (f.channels != 1 && f.channels != 2) return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
    if (f.samplesPerSec < 100 || f.samplesPerSec > 200000) return false;
    return f.blockAlign == f.channels * f.bitsPerSample / 8;
}

SoftwareMixer::SoftwareMixer(platform::AudioOutput* output) : output_(output) {}

SoftwareMixer::~SoftwareMixer() {
    // Closed before the voices go, and without holding mutex_, which a render still under way may
    // need.
    closeOutput();
    std::lock_guard guard(mutex_);
    voices_.clear();
    simple_.reset();
}

bool SoftwareMixer::openOutput() {
    if (outputOpen_) return true;
    if (outputFailed_ || !output_) return false;
    outputOpen_ = output_->open(*this, kSampleRate);
    // A refusal by the output is remembered, so later calls fail at once instead of trying again.
    outputFailed_ = !outputOpen_;
    return outputOpen_;
}

void SoftwareMixer::closeOutput() {
    if (outputOpen_ && output_) output_->close();
    outputOpen_ = false;
}

// Opens the way for createBuffer and duplicateBuffer; playSound needs only the output.
bool SoftwareMixer::openMixer(const void*) {
    if (mixerOpen_) return true;
    if (!mixerAvailable_ || !openOutput()) return false;
    mixerOpen_ = true;
    return true;
}

bool SoftwareMixer::mixerOpen() const { return mixerOpen_; }

SoftwareMixer::Voice* SoftwareMixer::makeVoice(std::shared_ptr<const WaveData> data) {
    auto voice = std::make_unique<Voice>(*this, std::const_pointer_cast<WaveData>(std::move(data)));
    Voice* raw = voice.get();
    std::lock_guard guard(mutex_);
    // The vector holds pointers, so the returned voice keeps its address as others come and go,
    // until releaseBuffer or closeMixer destroys it.
    voices_.push_back(std::move(voice));
    return raw;
}

audio::SoundBuffer* SoftwareMixer::createBuffer(const audio::WaveFormat& format,
                                                std::uint32_t bytes) {
    if (!mixerOpen_ || bytes == 0 || !mixerAccepts(format)) return nullptr;
    auto data = std::make_shared<WaveData>();
    // Starts as silence, which is 0x80 for unsigned 8-bit samples and 0 for 16-bit ones.
    data->owned.assign(bytes, format.bitsPerSample == 8 ? 0x80 : 0);
    data->bytes = data->owned.data();
    data->size = bytes;
    data->format = format;
    data->frames = bytes / format.blockAlign;
    return makeVoice(std::move(data));
}

audio::SoundBuffer* SoftwareMixer::duplicateBuffer(audio::SoundBuffer* source) {
    if (!mixerOpen_ || !source) return nullptr;
    std::shared_ptr<WaveData> data;
    {
        // The lock must end with this block, because makeVoice takes the same mutex. A source that
        // is not a living voice finds no data. Only the data is shared: the duplicate starts
        // stopped, at full volume and centred.
        std::lock_guard guard(mutex_);
        for (const auto& voice : voices_)
            if (voice.get() == source) data = voice->data();
    }
    if (!data) return nullptr;
    return makeVoice(std::move(data));
}

void SoftwareMixer::releaseBuffer(audio::SoundBuffer* buffer) {
    std::lock_guard guard(mutex_);
    // Under the lock no render is using the voice. An unknown or null pointer removes nothing.
    std::erase_if(voices_, [buffer](const auto& voice) { return voice.get() == buffer; });
}

void SoftwareMixer::closeMixer() {
    std::lock_guard guard(mutex_);
    // Pointers handed out by createBuffer and duplicateBuffer are dead after this; the output and
    // the simple sound carry on.
    voices_.clear();
    mixerOpen_ = false;
}

void SoftwareMixer::loseBuffers() {
    std::lock_guard guard(mutex_);
    for (auto& voice : voices_) voice->loseLocked();
}

// Plays one resource sound at a time. Id 0 silences it; any other id replaces it only after every
// check has passed, so a failed call leaves the current sound playing.
bool SoftwareMixer::playSound(int resourceId, bool loop) {
    if (resourceId == 0) {
        std::lock_guard guard(mutex_);
        simple_.reset();
        simpleResource_ = 0;
        return true;
    }
    platform::Resources* resources = platform::services().resources;
    platform::ResourceBlob blob;
    if (!resources || !resources->find(platform::ResourceType::WAVE, resourceId, blob))
        return false;
    const std::uint8_t* format = nullptr;
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    if (!parseWave(blob.data, blob.size, &format, &bytes, &size)) return false;
    auto data = std::make_shared<WaveData>();
    data->format = readWaveFormat(format, blob.data + blob.size);
    if (!mixerAccepts(data->format)) return false;
    data->bytes = bytes;
    data->size = size;
    data->frames = size / data->format.blockAlign;
    if (!openOutput()) return false;
    auto voice = std::make_unique<Voice>(*this, std::move(data));
    // Must come before the guard below, since play locks the same mutex.
    voice->play(loop);
    std::lock_guard guard(mutex_);
    simple_ = std::move(voice);
    simpleResource_ = resourceId;
    return true;
}

void SoftwareMixer::addSource(platform::SampleSource* source) {
    std::lock_guard guard(sourcesMutex_);
    sources_.push_back(source);
}

void SoftwareMixer::removeSource(platform::SampleSource* source) {
    // Waits for a render that is running the sources, so once this returns the source is not
    // called again. A source must not remove itself from within its own mixInto.
    std::lock_guard guard(sourcesMutex_);
    std::erase(sources_, source);
}

void SoftwareMixer::renderFloat(float* stereo, std::size_t frames) {
    // Cleared first, because voices and sources add to what is already there.
    std::fill(stereo, stereo + 2 * frames, 0.0f);
    {
        std::lock_guard guard(mutex_);
        for (auto& voice : voices_) voice->mixInto(stereo, frames, kEffectsGain);
        if (simple_) simple_->mixInto(stereo, frames, kEffectsGain);
    }
    // Taken after the voices' lock is released, so a slow source does not block calls on sound
    // buffers.
    std::lock_guard guard(sourcesMutex_);
    for (platform::SampleSource* source : sources_) source->mixInto(stereo, frames);
}

void SoftwareMixer::render(std::int16_t* stereo, std::size_t frames) {
    float chunk[2 * kChunkFrames];
    while (frames > 0) {
        // 2500 frames are rendered as 1024, 1024 and 452, which bounds the stack buffer; a source
        // sees each piece as a call of its own.
        std::size_t n = std::min(frames, kChunkFrames);
        renderFloat(chunk, n);
        for (std::size_t i = 0; i < 2 * n; ++i) {
            // The limiter keeps the size at 1 or below, so the product fits 16 bits.
            float v = softLimit(chunk[i]) * 32767.0f;
            stereo[i] = static_cast<std::int16_t>(std::lrint(v));
        }
        stereo += 2 * n;
        frames -= n;
    }
}

}  // namespace zavelle::audio
