// wave FILE: what the effects' WAVE parser finds in a file: format tag, channels, rate,
// bits and data size.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "audio/WaveFile.h"

namespace assets {

namespace {

// Why parseWave refused the file.
const char* waveFault(const std::vector<std::uint8_t>& bytes) {
    // A RIFF header takes 12 bytes, with the form type at offset 8. The length test stands first
    // so that both comparisons stay inside the buffer.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return "not a RIFF WAVE file";
    // Each half is asked for alone, with null for what is not wanted, so the call that fails tells
    // which chunk to name.
    const std::uint8_t* format = nullptr;
    if (!zavelle::audio::parseWave(bytes.data(), bytes.size(), &format, nullptr, nullptr))
        return "no usable \"fmt \" chunk (missing, or shorter than 14 bytes)";
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (!zavelle::audio::parseWave(bytes.data(), bytes.size(), nullptr, &data, &size))
        return "no \"data\" chunk";
    return "not a usable WAVE file";
}

}  // namespace

// The file is parsed once for all three results; waveFault parses again only to explain a refusal.
int runWave(const Inputs& in) {
    const std::vector<std::uint8_t>& bytes = in.bytes;
    const std::uint8_t* format = nullptr;
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    if (!zavelle::audio::parseWave(bytes.data(), bytes.size(), &format, &data, &size)) {
        std::fprintf(stderr, "zavelle-assets: %s: %s\n", in.file.c_str(), waveFault(bytes));
        return 1;
    }
    // A 14-byte format chunk is accepted and ends just before the bits field, so the reader also
    // gets the end of the buffer as its limit.
    zavelle::audio::WaveFormat f =
        zavelle::audio::readWaveFormat(format, bytes.data() + bytes.size());
    std::printf("format %u, channels %u, rate %u, bits %u, data %u bytes\n", f.formatTag,
                f.channels, f.samplesPerSec, f.bitsPerSample, size);
    return 0;
}

}  // namespace assets
