#include "platform/sdl/DesktopAudio.h"

namespace zavelle::platform::sdl {

DesktopAudio::DesktopAudio() = default;

DesktopAudio::~DesktopAudio() {
    // The core's mixer closed the output when it went (the shell goes before the backend).
    if (installed_) {
        if (installed_->audioOutput == &output) installed_->audioOutput = nullptr;
        if (installed_->synth == &music) installed_->synth = nullptr;
    }
}

void DesktopAudio::install(Services& target) {
    target.audioOutput = &output;
    target.synth = &music;
    target.midiStream = nullptr;
    installed_ = &target;
    // The soundfont takes a quarter of a second to load: from now on, beside the start-up,
    // rather than on the first frame of music.
    music.beginLoading();
}

}  // namespace zavelle::platform::sdl
