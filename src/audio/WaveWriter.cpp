/*
 * Builds the complete WAVE file in memory, a 44-byte header followed by the samples, and then
 * writes it with a single fwrite. The put helpers store values low byte first whatever the host's
 * byte order, and return the position after what they wrote, which carries `out` through the file
 * in order.
 */
#include "audio/WaveWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zavelle::audio {

namespace {

std::uint8_t* put32(std::uint8_t* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) *out++ = static_cast<std::uint8_t>(v >> (8 * i));
    return out;
}
std::uint8_t* put16(std::uint8_t* out, std::uint16_t v) {
    *out++ = static_cast<std::uint8_t>(v);
    *out++ = static_cast<std::uint8_t>(v >> 8);
    return out;
}
std::uint8_t* putId(std::uint8_t* out, const char* id) {
    std::memcpy(out, id, 4);
    return out + 4;
}

}  // namespace

std::vector<std::uint8_t> makeWaveFile(const std::int16_t* samples, std::size_t count,
                                       std::uint32_t sampleRate, std::uint16_t channels) {
    // `count` covers the samples of all channels: 100 stereo frames are 200 samples, or 400 bytes.
    auto dataBytes = static_cast<std::uint32_t>(count * 2);
    std::vector<std::uint8_t> bytes(44 + static_cast<std::size_t>(dataBytes));
    std::uint8_t* out = bytes.data();
    out = putId(out, "RIFF");
    // The RIFF size leaves out its own 8-byte header, so 44 - 8 = 36 is added to the data; 400
    // data bytes give 436.
    out = put32(out, 36 + dataBytes);
    out = putId(out, "WAVE");
    out = putId(out, "fmt ");
    out = put32(out, 16);
    out = put16(out, 1);
    out = put16(out, channels);
    out = put32(out, sampleRate);
    out = put32(out, sampleRate * channels * 2);
    out = put16(out, static_cast<std::uint16_t>(channels * 2));
    out = put16(out, 16);
    out = putId(out, "data");
    out = put32(out, dataBytes);
    for (std::size_t i = 0; i < count; ++i)
        out = put16(out, static_cast<std::uint16_t>(samples[i]));
    return bytes;
}

bool writeWaveFile(const std::string& path, const std::int16_t* samples, std::size_t count,
                   std::uint32_t sampleRate, std::uint16_t channels, std::string* error) {
    std::vector<std::uint8_t> bytes = makeWaveFile(samples, count, sampleRate, channels);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        if (error) *error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its result matters
    // because buffered bytes may fail to reach the file until then.
    ok = std::fclose(file) == 0 && ok;
    if (!ok && error) *error = path + ": write failed";
    return ok;
}

}  // namespace zavelle::audio
