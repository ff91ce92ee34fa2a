#pragma once
// The program's sound device: the mixer (when it could be opened for the main window) and
// the global muted switch that the effects obey.
#include "audio/SoundSystem.h"

namespace zavelle::audio {

class SoundDevice {
  public:
    // `system` null: none (silent) until setSystem gives one.
    explicit SoundDevice(audio::SoundSystem* system = nullptr);
    virtual ~SoundDevice();
    SoundDevice(const SoundDevice&) = delete;
    SoundDevice& operator=(const SoundDevice&) = delete;

    // Start-up state: not ready, no mixer.
    void init();
    // The sound system to open at createDirectSound (the shell's, from audio::AudioStack).
    void setSystem(audio::SoundSystem* system) { system_ = system; }
    // Opens the mixer for the main window, once it exists. Failure is silent: the device
    // stays not ready and the effects use the simple player.
    void createDirectSound(const void* window);
    bool isReady() const { return ready; }
    // The mixer while it is open (or held after a failed open); null otherwise.
    audio::SoundSystem* directSound() const { return directSound_; }
    // The sound system for the simple player (also when the mixer is not ready).
    audio::SoundSystem* system() const;

    // The mixer refused a sound the program carries (it could not take it, or not make its
    // duplicates): nothing sensible is left to play, and the shell ends the program.
    bool refusedSound() const { return refusedSound_; }
    void noteRefusedSound() { refusedSound_ = true; }

    bool muted = false;  // set: SoundEffect::play does nothing
    bool ready = false;

  private:
    audio::SoundSystem* system_ = nullptr;
    audio::SoundSystem* directSound_ = nullptr;
    bool refusedSound_ = false;
};

}  // namespace zavelle::audio
