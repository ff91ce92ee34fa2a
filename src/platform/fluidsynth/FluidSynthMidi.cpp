#include "platform/fluidsynth/FluidSynthMidi.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>

#include "audio/AudioSettings.h"

namespace zavelle::platform::fluidsynth {

namespace {

void quiet(int, const char*, void*) {}

// Frames between two looks at the released voices.
constexpr std::uint64_t kLookEvery = 512;
// Frames rendered a call (the mixer hands over this many at a time): FluidSynth has a cost a
// call.
constexpr std::size_t kChunkFrames = 1024;
// A voice's release falls by 96 dB over its release time, linearly in dB; FluidSynth keeps
// the time within these limits (timecents).
constexpr double kReleaseFallDb = 96.0;
constexpr double kReleaseMin = -7200.0, kReleaseMax = 8000.0;

// Every setting of the synthesiser, in one place. It renders on the caller's thread (the
// sound output's) on one core: no mixer threads, and no OpenMP workers for the soundfont
// loader, which would otherwise start one thread a core. OpenMP's thread count is the
// calling thread's, so this runs on the thread that loads the soundfont, before it does.
void configure(fluid_settings_t* settings, std::uint32_t sampleRate, const SynthOptions& options) {
    using SetThreads = void (*)(int);
    if (auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        setThreads(1);  // present when FluidSynth was built with OpenMP
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
    fluid_settings_setnum(settings, "synth.gain", 0.5);
    fluid_settings_setint(settings, "synth.threadsafe-api", 0);  // the scheduler locks
    fluid_settings_setint(settings, "synth.polyphony", options.polyphony);
    fluid_settings_setint(settings, "synth.reverb.active", options.reverb ? 1 : 0);
    fluid_settings_setint(settings, "synth.chorus.active", options.chorus ? 1 : 0);
}

}  // namespace

FluidSynthMidi::FluidSynthMidi(std::uint32_t sampleRate, std::string soundFont,
                               SynthOptions options)
    : sampleRate_(sampleRate), soundFont_(std::move(soundFont)), options_(options) {}

FluidSynthMidi::~FluidSynthMidi() {
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

bool FluidSynthMidi::start() {
    if (synth_) return true;
    if (failed_) return false;
    failed_ = true;
    // The program logs nothing; FluidSynth would tell stderr about every oddity.
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fluid_set_log_function(level, quiet, nullptr);
    if (soundFont_.empty()) soundFont_ = audio::soundFontSetting(kDefaultSoundFont);
    settings_ = new_fluid_settings();
    if (!settings_) return false;
    configure(settings_, sampleRate_, options_);
    synth_ = new_fluid_synth(settings_);
    if (!synth_) return false;
    fluid_synth_set_interp_method(synth_, -1, options_.interpolation);  // every channel
    if (fluid_synth_sfload(synth_, soundFont_.c_str(), 1) == FLUID_FAILED) {
        delete_fluid_synth(synth_);
        synth_ = nullptr;
        return false;
    }
    int minNoteMs = 0;
    fluid_settings_getint(settings_, "synth.min-note-length", &minNoteMs);
    noteDelay_ = static_cast<std::uint64_t>(std::max(0, minNoteMs)) * sampleRate_ / 1000;
    voices_.assign(static_cast<std::size_t>(fluid_synth_get_polyphony(synth_)) + 1, nullptr);
    chunk_.assign(2 * kChunkFrames, 0.0f);  // not on the stack: the output thread's is small
    failed_ = false;
    return true;
}

int FluidSynthMidi::activeVoices() const {
    return synth_ ? fluid_synth_get_active_voice_count(synth_) : 0;
}

void FluidSynthMidi::shortMessage(std::uint32_t message) {
    if (!synth_) return;
    int status = message & 0xFF;
    int channel = status & 0x0F;
    int data1 = (message >> 8) & 0x7F;
    int data2 = (message >> 16) & 0x7F;
    switch (status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth_, channel, data1);
            break;
        case 0x90:
            fluid_synth_noteon(synth_, channel, data1, data2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth_, channel, data1, data2);
            break;
        case 0xB0:
            fluid_synth_cc(synth_, channel, data1, data2);
            break;
        case 0xC0:
            fluid_synth_program_change(synth_, channel, data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(synth_, channel, data1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(synth_, channel, data1 | (data2 << 7));
            break;
        default:
            break;
    }
}

void FluidSynthMidi::allNotesOff() {
    if (!synth_) return;
    // Reset first: a reset after the sounds-off lets the killed voices ring on.
    fluid_synth_system_reset(synth_);
    fluid_synth_all_sounds_off(synth_, -1);
}

void FluidSynthMidi::mixInto(float* stereo, std::size_t frames) {
    if (!synth_) return;
    while (frames > 0) {
        std::size_t n = std::min(frames, kChunkFrames);
        float* chunk = chunk_.data();
        fluid_synth_write_float(synth_, static_cast<int>(n), chunk, 0, 2, chunk, 1, 2);
        for (std::size_t i = 0; i < 2 * n; ++i) stereo[i] += chunk[i];
        stereo += 2 * n;
        frames -= n;
        clock_ += n;
    }
    if (options_.releaseFloorDb > 0 && clock_ - lastLook_ >= kLookEvery) endFadedVoices();
}

// A released voice is taken to fall from its peak when it was first seen released (later
// than its note-off, and never below the peak: the estimate errs towards sounding on). Past
// the floor it is silenced (the attenuation ramps down within a block); at the next look,
// its release is cut short, which ends it.
void FluidSynthMidi::endFadedVoices() {
    lastLook_ = clock_;
    std::fill(voices_.begin(), voices_.end(), nullptr);
    fluid_synth_get_voicelist(synth_, voices_.data(), static_cast<int>(voices_.size()) - 1, -1);
    stillReleased_.clear();
    for (fluid_voice_t* voice : voices_) {
        if (!voice) break;
        if (fluid_voice_is_on(voice) || fluid_voice_is_sustained(voice) ||
            fluid_voice_is_sostenuto(voice))
            continue;
        const unsigned int id = fluid_voice_get_id(voice);
        auto known = std::find_if(released_.begin(), released_.end(), [&](const Released& r) {
            return r.voice == voice && r.id == id;
        });
        Released entry{voice, id, clock_ + noteDelay_, false};
        if (known != released_.end()) entry = *known;
        if (entry.faded) {
            fluid_voice_gen_set(voice, GEN_VOLENVRELEASE, static_cast<float>(kReleaseMin));
            fluid_voice_update_param(voice, GEN_VOLENVRELEASE);
            continue;
        }
        if (clock_ > entry.since) {
            const double release =
                std::clamp(static_cast<double>(fluid_voice_gen_get(voice, GEN_VOLENVRELEASE)),
                           kReleaseMin, kReleaseMax);
            const double seconds = static_cast<double>(clock_ - entry.since) / sampleRate_;
            if (kReleaseFallDb * seconds / std::exp2(release / 1200.0) >= options_.releaseFloorDb) {
                fluid_voice_gen_set(voice, GEN_ATTENUATION, 1440.0f);
                fluid_voice_update_param(voice, GEN_ATTENUATION);
                entry.faded = true;
            }
        }
        stillReleased_.push_back(entry);
    }
    released_.swap(stillReleased_);
}

}  // namespace zavelle::platform::fluidsynth
