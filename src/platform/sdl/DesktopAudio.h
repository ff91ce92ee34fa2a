#pragma once
// The desktop's whole sound: the software mixer and the FluidSynth-rendered MIDI stream,
// both heard through one SDL2 audio device. With no sound device the mixer cannot open and
// the program runs silently.
#include "audio/MidiScheduler.h"
#include "audio/SoftwareMixer.h"
#include "platform/Services.h"
#include "platform/fluidsynth/FluidSynthMidi.h"
#include "platform/sdl/SdlAudio.h"

namespace zavelle::platform::sdl {

class DesktopAudio {
  public:
    DesktopAudio();
    ~DesktopAudio();
    DesktopAudio(const DesktopAudio&) = delete;
    DesktopAudio& operator=(const DesktopAudio&) = delete;

    // Puts the mixer and the MIDI stream into `services` (sound, midi) and loads the
    // soundfont (the setting is read from `services`' settings store, so install after it);
    // the destructor takes them out again.
    void install(Services& target);

    SdlAudio output;
    audio::SoftwareMixer mixer{&output};
    platform::fluidsynth::FluidSynthMidi synth{audio::SoftwareMixer::kSampleRate};
    audio::MidiScheduler midi{&synth, audio::SoftwareMixer::kSampleRate, &mixer};

  private:
    Services* installed_ = nullptr;
};

}  // namespace zavelle::platform::sdl
