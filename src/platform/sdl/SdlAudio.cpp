/*
 * Plays a renderer's output through an SDL audio device, which calls back from its own thread
 * whenever it needs samples. close also cleans up after an open that failed halfway.
 */
#include "platform/sdl/SdlAudio.h"

#include <SDL.h>

namespace zavelle::platform::sdl {

SdlAudio::~SdlAudio() { close(); }

bool SdlAudio::open(AudioRenderer& renderer, std::uint32_t sampleRate) {
    if (device_) return false;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    // Set before the device starts, because the callback uses it unchecked.
    renderer_ = &renderer;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(sampleRate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;  // about 23 ms a callback at 44.1 kHz
    wanted.callback = &SdlAudio::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device plays.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        close();
        return false;
    }
    // SDL opens devices paused; this starts the callbacks.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudio::close() {
    // Must come first: once it returns no callback can still be using the renderer.
    if (device_) SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    renderer_ = nullptr;
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_ = false;
}

void SdlAudio::callback(void* user, std::uint8_t* stream, int length) {
    auto* self = static_cast<SdlAudio*>(user);
    // The length is in bytes and a stereo frame takes 4, so 4096 bytes are 1024 frames.
    auto frames = static_cast<std::size_t>(length) / (2 * sizeof(std::int16_t));
    self->renderer_->render(reinterpret_cast<std::int16_t*>(stream), frames);
}

}  // namespace zavelle::platform::sdl
