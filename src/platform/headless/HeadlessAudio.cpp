/*
 * Lends one mixer and MIDI scheduler to a set of services.
 */
#include "platform/headless/HeadlessAudio.h"

namespace zavelle::platform::headless {

HeadlessAudio::HeadlessAudio(MidiSynth* synth)
    : midi(synth, audio::SoftwareMixer::kSampleRate, &mixer) {}

HeadlessAudio::~HeadlessAudio() {
    if (installed_) {
        // Clears a slot only while it still holds this object's part; the services must outlive
        // this object.
        if (installed_->sound == &mixer) installed_->sound = nullptr;
        if (installed_->midi == &midi) installed_->midi = nullptr;
    }
}

void HeadlessAudio::install(Services& target) {
    target.sound = &mixer;
    target.midi = &midi;
    installed_ = &target;
}

}  // namespace zavelle::platform::headless
