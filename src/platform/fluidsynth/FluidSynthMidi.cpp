#include "platform/fluidsynth/FluidSynthMidi.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>

#include "audio/AudioSettings.h"

namespace zavelle::platform::fluidsynth {

namespace {

void quiet(int, const char*, void*) {}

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
    if (soundFont_.empty()) soundFont_ = audio::soundFontSetting();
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
    constexpr std::size_t kChunk = 256;
    float chunk[2 * kChunk];
    while (frames > 0) {
        std::size_t n = std::min(frames, kChunk);
        fluid_synth_write_float(synth_, static_cast<int>(n), chunk, 0, 2, chunk, 1, 2);
        for (std::size_t i = 0; i < 2 * n; ++i) stereo[i] += chunk[i];
        stereo += 2 * n;
        frames -= n;
    }
}

}  // namespace zavelle::platform::fluidsynth
