#pragma once
// The simulator's whole sound: the software mixer and the MIDI stream rendered into one
// recording, 40 ms a pass. The music is heard when a synthesiser is given (the simulator
// may use FluidSynth, a library and not a device); without one the MIDI stream cannot be
// opened and the music stays silent, as on a machine without a MIDI output.
#include "audio/MidiScheduler.h"
#include "platform/MidiSynth.h"
#include "audio/SoftwareMixer.h"
#include "platform/Services.h"
#include "platform/headless/RenderedAudio.h"

namespace zavelle::platform::headless {

class HeadlessAudio {
  public:
    explicit HeadlessAudio(MidiSynth* synth = nullptr);
    ~HeadlessAudio();
    HeadlessAudio(const HeadlessAudio&) = delete;
    HeadlessAudio& operator=(const HeadlessAudio&) = delete;

    // Puts the mixer and the MIDI stream into `services` (sound, midi); the destructor takes
    // them out again.
    void install(Services& target);
    // One pass: exactly 40 ms of sound.
    void renderPass() { output.renderPass(); }

    RenderedAudio output;
    audio::SoftwareMixer mixer{&output};
    audio::MidiScheduler midi;

  private:
    Services* installed_ = nullptr;
};

}  // namespace zavelle::platform::headless
