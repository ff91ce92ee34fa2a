/*
 * Plays an effect by one of two paths, chosen in load from the device's readiness and kept until
 * the next load. On the mixer path buffer 0 is the source and sounds for looping play, while
 * one-shots alternate between its duplicates, buffers 1 and 2. play and stop return at once unless
 * loaded is set, which is what lets them use the three buffers without null checks.
 */
#include "audio/SoundEffect.h"

#include "audio/WaveFile.h"
#include "platform/Resources.h"
#include "platform/Services.h"

namespace zavelle::audio {

namespace {

bool haveWaveResource(int id) {
    platform::Resources* resources = platform::services().resources;
    platform::ResourceBlob blob;
    return resources && resources->find(platform::ResourceType::WAVE, id, blob);
}

}  // namespace

SoundEffect::SoundEffect(SoundDevice& device) : device_(device) {}

SoundEffect::~SoundEffect() { unload(); }

void SoundEffect::releaseBuffers() {
    audio::SoundSystem* sound = device_.directSound();
    for (audio::SoundBuffer*& buffer : buffers) {
        if (buffer && sound) sound->releaseBuffer(buffer);
        buffer = nullptr;
    }
}

void SoundEffect::unload() {
    // The effect releases its own buffers (the mixer would end them only when it closes).
    if (device_.directSound() && device_.directSound()->mixerOpen()) releaseBuffers();
    // Needed when the mixer is already closed: its buffers went with it, so the pointers are
    // dropped without a release.
    for (audio::SoundBuffer*& buffer : buffers) buffer = nullptr;
    loaded = false;
}

bool SoundEffect::load(int id) {
    useDirectSound = device_.isReady();
    if (!haveWaveResource(id)) {
        unload();
        return false;
    }
    unload();
    resourceId = id;
    if (useDirectSound) {
        audio::SoundSystem* sound = device_.directSound();
        buffers[0] = loadWaveBuffer(sound, id);
        if (buffers[0]) buffers[1] = sound->duplicateBuffer(buffers[0]);
        if (buffers[1]) buffers[2] = sound->duplicateBuffer(buffers[0]);
        // Each buffer depends on the one before, so a null buffer 2 reveals a failure at any of
        // the three steps.
        if (!buffers[2]) {
            releaseBuffers();
            device_.noteRefusedSound();
            return false;
        }
    }
    loaded = true;
    return true;
}

void SoundEffect::play() {
    if (!loaded || device_.muted) return;
    if (!useDirectSound) {
        if (audio::SoundSystem* sound = device_.system()) sound->playSound(resourceId, looping);
        return;
    }
    std::uint32_t status[3] = {0, 0, 0};
    bool lost = false;
    for (int i = 0; i < 3; ++i) {
        buffers[i]->getStatus(&status[i]);
        if (status[i] & audio::kSoundLost) lost = true;
    }
    if (lost) {
        for (audio::SoundBuffer* buffer : buffers)
            if (!buffer->restore()) break;
    }
    // A request while the source still sounds (the looping effect) is ignored.
    if (status[0] & audio::kSoundPlaying) return;
    buffers[0]->setPan(pan);
    for (audio::SoundBuffer* buffer : buffers) buffer->setVolume(volume);
    if (looping)
        buffers[0]->play(true);
    else
        buffers[nextVoice == 0 ? 1 : 2]->play(false);
    // Goes 0, 1, 0: a one-shot at 0 uses buffer 1, the next uses buffer 2 and wraps back. Looping
    // plays advance it too.
    nextVoice = nextVoice + 1 == 2 ? 0 : nextVoice + 1;
}

void SoundEffect::stop() {
    if (!loaded) return;
    if (!useDirectSound) {
        if (audio::SoundSystem* sound = device_.system()) sound->playSound(0, false);
        return;
    }
    for (audio::SoundBuffer* buffer : buffers) buffer->stop();
}

}  // namespace zavelle::audio
