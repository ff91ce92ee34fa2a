#pragma once
// The desktop's sound devices: one SDL2 audio device and the FluidSynth synthesiser; the
// core mixes the effects and the music on them (audio::AudioStack). Neither the device nor
// the soundfont holds up the first frame: the device opens and the soundfont loads on
// threads of their own. With no sound device the program runs silently (and says so once).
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

    // Puts the output and the synthesiser into `services` and begins loading the soundfont
    // (the setting is read from `services`' settings store, so install after it); the
    // destructor takes them out again.
    void install(Services& target);

    SdlAudio device;
    BackgroundOutput output{device, &SdlAudio::releaseThreadState};
    platform::fluidsynth::FluidSynthMidi synth{audio::SoftwareMixer::kSampleRate};
    BackgroundSynth music{synth};

  private:
    Services* installed_ = nullptr;
};

}  // namespace zavelle::platform::sdl
