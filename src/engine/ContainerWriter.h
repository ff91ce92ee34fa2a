#pragma once
// Encoding of pictures into the hgf/rle container (the asset tool, tests and fuzz seeds).
#include <cstdint>
#include <span>
#include <vector>

namespace zavelle::engine {

class Image;

// Size in bytes of one frame's run-length data (escape byte included) with `escape`.
std::size_t encodedDataSize(const Image& frame, std::uint8_t escape);
// The escape byte that gives the smallest record (the lowest one among equals).
std::uint8_t bestEscape(const Image& frame);
// One frame record: magic, width, height, escape byte, run-length data. Appended to `out`.
void appendFrameRecord(const Image& frame, std::uint8_t escape, std::vector<std::uint8_t>& out);
// A whole container (at most 65535 frames of at most 65535 x 65535), each frame with its
// best escape byte. Empty result when a count or size does not fit the format.
std::vector<std::uint8_t> encodeContainer(std::span<const Image* const> frames);

}  // namespace zavelle::engine
