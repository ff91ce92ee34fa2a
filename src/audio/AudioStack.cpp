/*
 * Chooses the music's route once, at construction: a given stream wins, and a scheduler is built
 * only without one and with a mixer.
 */
#include "audio/AudioStack.h"

#include "platform/Services.h"

namespace zavelle::audio {

AudioStack::AudioStack(platform::AudioOutput* output, platform::MidiSynth* synth,
                       platform::MidiStreamSystem* stream) {
    if (output) mixer_ = std::make_unique<SoftwareMixer>(output);
    if (stream) {
        midi_ = stream;
    } else if (mixer_) {
        scheduler_ = std::make_unique<MidiScheduler>(synth, SoftwareMixer::kSampleRate,
                                                     mixer_.get());
        midi_ = scheduler_.get();
    }
}

AudioStack::AudioStack(const platform::Services& devices)
    : AudioStack(devices.audioOutput, devices.synth, devices.midiStream) {}

AudioStack::~AudioStack() {
    // scheduler_ is declared after mixer_ and so destroyed first; the output must be closed while
    // both still exist.
    if (mixer_) mixer_->closeOutput();
}

}  // namespace zavelle::audio
