#include "platform/sdl/SdlAudio.h"

#include <SDL.h>
#include <dlfcn.h>

namespace zavelle::platform::sdl {

namespace {

void ignoreAlsa(const char*, int, const char*, int, const char*, ...) {}

// ALSA tells standard error about every device it fails to find (eight lines on a machine
// without a sound card); whether a device opened is the program's to say.
void quietAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    static const bool done = [] {
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (auto set = alsa ? reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))
                            : nullptr)
            set(&ignoreAlsa);
        return true;
    }();
    (void)done;
}

}  // namespace

SdlAudio::~SdlAudio() { close(); }

bool SdlAudio::open(AudioRenderer& renderer, std::uint32_t sampleRate) {
    if (device_) return false;
    // The program's own handlers end it on SIGTERM and SIGINT; SDL's would only post an
    // event nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    renderer_ = &renderer;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(sampleRate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    // About 46 ms a callback at 44.1 kHz: half the wake-ups of 1024 frames (which cost the
    // audio thread about a sixth of its time), and a period still under 50 ms for the effects.
    wanted.samples = 2048;
    wanted.callback = &SdlAudio::callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device plays.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        close();
        return false;
    }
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

void SdlAudio::releaseThreadState() { SDL_TLSCleanup(); }

void SdlAudio::callback(void* user, std::uint8_t* stream, int length) {
    auto* self = static_cast<SdlAudio*>(user);
    // The length is in bytes and a stereo frame takes 4, so 4096 bytes are 1024 frames.
    auto frames = static_cast<std::size_t>(length) / (2 * sizeof(std::int16_t));
    self->renderer_->render(reinterpret_cast<std::int16_t*>(stream), frames);
}

}  // namespace zavelle::platform::sdl
