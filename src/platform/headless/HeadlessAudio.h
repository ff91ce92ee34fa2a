#pragma once
// The simulator's sound devices: an output rendered into one recording, 40 ms a pass, and
// optionally a synthesiser (the simulator may use FluidSynth, a library and not a device).
// The core mixes both on them (audio::AudioStack); without a synthesiser the music's
// stream cannot be opened and the music stays silent, as on a machine without a MIDI output.
#include "platform/MidiSynth.h"
#include "platform/Services.h"
#include "platform/headless/RenderedAudio.h"

namespace zavelle::platform::headless {

class HeadlessAudio {
  public:
    explicit HeadlessAudio(MidiSynth* synth = nullptr) : synth_(synth) {}
    ~HeadlessAudio();
    HeadlessAudio(const HeadlessAudio&) = delete;
    HeadlessAudio& operator=(const HeadlessAudio&) = delete;

    // Puts the output and the synthesiser into `services`; the destructor takes them out
    // again.
    void install(Services& target);
    // One pass: exactly 40 ms of sound.
    void renderPass() { output.renderPass(); }

    RenderedAudio output;

  private:
    MidiSynth* synth_;
    Services* installed_ = nullptr;
};

}  // namespace zavelle::platform::headless
