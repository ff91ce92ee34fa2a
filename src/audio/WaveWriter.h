#pragma once
// Writing interleaved 16-bit PCM as a WAVE file (the simulator's recording).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zavelle::audio {

// The bytes of a WAVE file holding `samples` (interleaved, `channels` a frame).
std::vector<std::uint8_t> makeWaveFile(const std::int16_t* samples, std::size_t count,
                                       std::uint32_t sampleRate, std::uint16_t channels);
// Writes them to `path`; false (with `error` saying why) when the file cannot be written.
bool writeWaveFile(const std::string& path, const std::int16_t* samples, std::size_t count,
                   std::uint32_t sampleRate, std::uint16_t channels, std::string* error = nullptr);

}  // namespace zavelle::audio
