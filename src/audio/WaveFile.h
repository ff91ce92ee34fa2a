#pragma once
// WAVE resources: the RIFF walk, finding a resource's format and data, and filling a
// mixer buffer with it.
#include <cstddef>
#include <cstdint>

#include "audio/SoundSystem.h"

namespace zavelle::audio {

// Walks the RIFF chunks of `bytes` (`size` of them). Each output wanted is non-null; all are
// first cleared. True when every wanted output was found: the "fmt " chunk's contents (at
// least 14 bytes), the "data" chunk's contents and size.
bool parseWave(const std::uint8_t* bytes, std::size_t size, const std::uint8_t** format,
               const std::uint8_t** data, std::uint32_t* dataSize);

// The PCM fields of the "fmt " chunk's contents at `format`, which end by `limit` at the
// latest (the bits field only when the chunk holds it).
audio::WaveFormat readWaveFormat(const std::uint8_t* format, const std::uint8_t* limit);

// WAVE resource `id`: its format, data and data size, and (when `wave` is given) the format's
// fields. False when missing or unparsable.
bool getWaveResource(int id, const std::uint8_t** format, const std::uint8_t** data,
                     std::uint32_t* dataSize, audio::WaveFormat* wave = nullptr);

// Copies `size` bytes of `data` into `buffer` from its start.
bool fillBuffer(audio::SoundBuffer* buffer, const std::uint8_t* data, std::uint32_t size);

// A static buffer of `sound` holding WAVE resource `id`; null when the resource is missing
// or unparsable or the mixer refuses it.
audio::SoundBuffer* loadWaveBuffer(audio::SoundSystem* sound, int id);

}  // namespace zavelle::audio
