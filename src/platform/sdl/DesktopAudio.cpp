#include "platform/sdl/DesktopAudio.h"

namespace zavelle::platform::sdl {

DesktopAudio::DesktopAudio() = default;

DesktopAudio::~DesktopAudio() {
    // The output stops pulling before the mixer, the stream and the synthesiser go.
    mixer.closeOutput();
    if (installed_) {
        if (installed_->sound == &mixer) installed_->sound = nullptr;
        if (installed_->midi == &midi) installed_->midi = nullptr;
    }
}

void DesktopAudio::install(Services& target) {
    target.sound = &mixer;
    target.midi = &midi;
    installed_ = &target;
    // The soundfont takes a quarter of a second to load: now, rather than on the first frame
    // of music. Whether it loaded is remembered; the music's first play then opens or fails.
    synth.start();
}

}  // namespace zavelle::platform::sdl
