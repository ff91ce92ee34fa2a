#pragma once
// The program's sound, composed once from a backend's devices: the software mixer playing
// through the backend's AudioOutput, and the music either on the backend's own MIDI stream
// (a system MIDI device) or scheduled into the mix on its MidiSynth. A backend supplies the
// devices only (platform::Services); the shell builds this from them.
#include <memory>

#include "audio/MidiScheduler.h"
#include "audio/SoftwareMixer.h"

namespace zavelle::platform {
class AudioOutput;
class MidiSynth;
class MidiStreamSystem;
struct Services;
}  // namespace zavelle::platform

namespace zavelle::audio {

class AudioStack {
  public:
    // No output: no mixer and, without a stream, no music. No synthesiser beside an output:
    // the music's stream cannot be opened, as on a machine without a MIDI output.
    AudioStack(platform::AudioOutput* output, platform::MidiSynth* synth,
               platform::MidiStreamSystem* stream);
    // From the devices the backend put into `devices`.
    explicit AudioStack(const platform::Services& devices);
    // The output stops pulling before the mixer and the scheduler go.
    ~AudioStack();
    AudioStack(const AudioStack&) = delete;
    AudioStack& operator=(const AudioStack&) = delete;

    // The effects' sound system: the mixer, or null without an output.
    SoundSystem* sound() { return mixer_.get(); }
    // The music's stream: the backend's own, the scheduler, or null.
    platform::MidiStreamSystem* midi() { return midi_; }
    SoftwareMixer* mixer() { return mixer_.get(); }

  private:
    std::unique_ptr<SoftwareMixer> mixer_;
    std::unique_ptr<MidiScheduler> scheduler_;
    platform::MidiStreamSystem* midi_ = nullptr;
};

}  // namespace zavelle::audio
