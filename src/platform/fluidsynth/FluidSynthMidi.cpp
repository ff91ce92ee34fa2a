#include "platform/fluidsynth/FluidSynthMidi.h"

#include <fluidsynth.h>

#include <algorithm>

#include "audio/AudioSettings.h"

namespace zavelle::platform::fluidsynth {

namespace {

void quiet(int, const char*, void*) {}

}  // namespace

FluidSynthMidi::FluidSynthMidi(std::uint32_t sampleRate, std::string soundFont)
    : sampleRate_(sampleRate), soundFont_(std::move(soundFont)) {}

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
    fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate_);
    fluid_settings_setnum(settings_, "synth.gain", 0.5);
    fluid_settings_setint(settings_, "synth.threadsafe-api", 0);  // the scheduler locks
    synth_ = new_fluid_synth(settings_);
    if (!synth_) return false;
    if (fluid_synth_sfload(synth_, soundFont_.c_str(), 1) == FLUID_FAILED) {
        delete_fluid_synth(synth_);
        synth_ = nullptr;
        return false;
    }
    failed_ = false;
    return true;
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
