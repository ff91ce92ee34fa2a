#pragma once
// The desktop's whole sound: the software mixer and the FluidSynth-rendered MIDI stream,
// both heard through one SDL2 audio device. Neither the device nor the soundfont holds up
// the first frame: the device opens and the soundfont loads on threads of their own. With
// no sound device the program runs silently (and says so once).
#include "audio/MidiScheduler.h"
#include "audio/SoftwareMixer.h"
#include "platform/Services.h"
#include "platform/fluidsynth/FluidSynthMidi.h"
#include "platform/sdl/BackgroundOutput.h"
#include "platform/sdl/BackgroundSynth.h"
#include "platform/sdl/SdlAudio.h"

namespace zavelle::platform::sdl {

class DesktopAudio {
  public:
    DesktopAudio();
    ~DesktopAudio();
    DesktopAudio(const DesktopAudio&) = delete;
    DesktopAudio& operator=(const DesktopAudio&) = delete;

    // Puts the mixer and the MIDI stream into `services` (sound, midi) and begins loading
    // the soundfont (the setting is read from `services`' settings store, so install after
    // it); the destructor takes them out again.
    void install(Services& target);

    SdlAudio device;
    BackgroundOutput output{device, &SdlAudio::releaseThreadState};
    audio::SoftwareMixer mixer{&output};
    platform::fluidsynth::FluidSynthMidi synth{audio::SoftwareMixer::kSampleRate};
    BackgroundSynth music{synth};
    audio::MidiScheduler midi{&music, audio::SoftwareMixer::kSampleRate, &mixer};

  private:
    Services* installed_ = nullptr;
};

}  // namespace zavelle::platform::sdl
