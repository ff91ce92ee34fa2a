#include "audio/SoundDevice.h"

#include "platform/Services.h"

namespace zavelle {

SoundDevice::SoundDevice(platform::SoundSystem* system) : system_(system) {}

SoundDevice::~SoundDevice() {
    if (directSound_) directSound_->closeMixer();
    directSound_ = nullptr;
}

void SoundDevice::init() {
    ready = false;
    directSound_ = nullptr;
}

platform::SoundSystem* SoundDevice::system() const {
    return system_ ? system_ : platform::services().sound;
}

void SoundDevice::createDirectSound(const void* window) {
    platform::SoundSystem* sound = system();
    if (!sound) return;
    directSound_ = sound;
    ready = sound->openMixer(window);
}

}  // namespace zavelle
