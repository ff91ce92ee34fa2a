/*
 * Ties the mixer's life to the device: createDirectSound opens it and the destructor closes it.
 */
#include "audio/SoundDevice.h"

namespace zavelle::audio {

SoundDevice::SoundDevice(audio::SoundSystem* system) : system_(system) {}

SoundDevice::~SoundDevice() {
    if (directSound_) directSound_->closeMixer();
    directSound_ = nullptr;
}

void SoundDevice::init() {
    ready = false;
    directSound_ = nullptr;
}

audio::SoundSystem* SoundDevice::system() const { return system_; }

void SoundDevice::createDirectSound(const void* window) {
    audio::SoundSystem* sound = system();
    if (!sound) return;
    // Held before the open is tried, so the destructor calls closeMixer even when openMixer
    // failed.
    directSound_ = sound;
    ready = sound->openMixer(window);
}

}  // namespace zavelle::audio
