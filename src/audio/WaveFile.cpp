/*
 * Turns a WAVE resource into a filled mixer buffer. loadWaveBuffer has getWaveResource find the
 * resource and parse it, creates a buffer of the data's size and lets fillBuffer copy the samples
 * in. The format and data pointers handed back by parseWave point into the resource's own bytes,
 * so they are valid just as long as those bytes are.
 */
#include "audio/WaveFile.h"

#include <cstring>

#include "platform/Resources.h"
#include "platform/Services.h"

namespace zavelle::audio {

namespace {

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool parseWave(const std::uint8_t* bytes, std::size_t size, const std::uint8_t** format,
               const std::uint8_t** data, std::uint32_t* dataSize) {
    if (format) *format = nullptr;
    if (data) *data = nullptr;
    if (dataSize) *dataSize = 0;
    if (!bytes || size < 12) return false;
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return false;
    // The RIFF length bounds the walk; so do the bytes actually there.
    std::uint64_t end = 8 + static_cast<std::uint64_t>(le32(bytes + 4));
    if (end > size) end = size;

    // An output the caller did not ask for counts as already found, so the walk stops once the
    // wanted ones are in.
    bool haveFormat = format == nullptr;
    bool haveData = data == nullptr && dataSize == nullptr;
    std::uint64_t pos = 12;
    while (pos < end && pos + 8 <= size) {
        const std::uint8_t* chunk = bytes + pos;
        std::uint32_t chunkSize = le32(chunk + 4);
        std::uint64_t contents = pos + 8;
        // Cannot wrap below zero, because the loop condition has checked that the 8-byte chunk
        // header fits.
        std::uint64_t available = size - contents;
        if (!haveFormat && std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 14 || available < 14) return false;
            *format = chunk + 8;
            haveFormat = true;
            if (haveData) return true;
        } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
            // A size running past the bytes there is cut to what is there.
            std::uint32_t usable =
                chunkSize <= available ? chunkSize : static_cast<std::uint32_t>(available);
            if (data) *data = chunk + 8;
            if (dataSize) *dataSize = usable;
            haveData = true;
            if (haveFormat) return true;
        }
        // Chunks are padded to even length: a 5-byte chunk at 12 has its contents at 20 and the
        // next header at 20 + 5 + 1 = 26. The 64-bit sum keeps a huge chunkSize from wrapping back
        // to an earlier position.
        pos = contents + chunkSize + (chunkSize & 1u);
    }
    // On failure, an output that was found keeps its value; the missing ones are null or 0.
    if (format && !haveFormat) *format = nullptr;
    if (!haveData) {
        if (data) *data = nullptr;
        if (dataSize) *dataSize = 0;
    }
    return false;
}

// `format` must have its chunk header in front of it, as parseWave returns it, because the chunk
// size is read from format - 4. Null or short contents give an all-zero WaveFormat.
audio::WaveFormat readWaveFormat(const std::uint8_t* format, const std::uint8_t* limit) {
    audio::WaveFormat f;
    if (!format || limit < format + 14) return f;
    f.formatTag = le16(format);
    f.channels = le16(format + 2);
    f.samplesPerSec = le32(format + 4);
    f.avgBytesPerSec = le32(format + 8);
    f.blockAlign = le16(format + 12);
    // The chunk's size stands in the 4 bytes before its contents.
    if (le32(format - 4) >= 16 && limit >= format + 16) f.bitsPerSample = le16(format + 14);
    return f;
}

bool getWaveResource(int id, const std::uint8_t** format, const std::uint8_t** data,
                     std::uint32_t* dataSize, audio::WaveFormat* wave) {
    platform::Resources* resources = platform::services().resources;
    platform::ResourceBlob blob;
    if (!resources || !resources->find(platform::ResourceType::WAVE, id, blob)) return false;
    const std::uint8_t* found = nullptr;
    // The format is looked up when either `format` or `wave` needs it, so a caller may pass just
    // one of them.
    if (!parseWave(blob.data, blob.size, format || wave ? &found : nullptr, data, dataSize))
        return false;
    if (format) *format = found;
    if (wave) *wave = readWaveFormat(found, blob.data + blob.size);
    return true;
}

bool fillBuffer(audio::SoundBuffer* buffer, const std::uint8_t* data, std::uint32_t size) {
    if (!buffer || !data || size == 0) return false;
    std::uint8_t* first = nullptr;
    std::uint8_t* second = nullptr;
    std::uint32_t firstBytes = 0;
    std::uint32_t secondBytes = 0;
    if (!buffer->lock(0, size, &first, &firstBytes, &second, &secondBytes)) return false;
    if (first && firstBytes) std::memcpy(first, data, firstBytes);
    // The second region continues where the first ended: for 100 bytes split 60 and 40, it takes
    // the data from byte 60 on.
    if (second && secondBytes) std::memcpy(second, data + firstBytes, secondBytes);
    buffer->unlock();
    return true;
}

audio::SoundBuffer* loadWaveBuffer(audio::SoundSystem* sound, int id) {
    if (!sound) return nullptr;
    const std::uint8_t* format = nullptr;
    const std::uint8_t* data = nullptr;
    std::uint32_t dataSize = 0;
    audio::WaveFormat wave;
    if (!getWaveResource(id, &format, &data, &dataSize, &wave)) return nullptr;
    audio::SoundBuffer* buffer = sound->createBuffer(wave, dataSize);
    if (!buffer) return nullptr;
    if (!fillBuffer(buffer, data, dataSize)) {
        // The caller gets null and could not release the buffer itself, so it is given back here.
        sound->releaseBuffer(buffer);
        return nullptr;
    }
    return buffer;
}

}  // namespace zavelle::audio
