#pragma once
// PNG files, the same code on every platform: stb_image decodes, stb_image_write's deflate
// compresses, and the chunks of an indexed PNG are put together here (stb writes no palette
// PNGs, and its decoder turns palette indices into colours, which the packer cannot use).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zavelle::engine {
class Palette;
}

namespace zavelle::apps {

struct PngPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool indexed = false;              // palette PNG: `pixels` holds one index per pixel
    std::vector<std::uint8_t> pixels;  // indexed: 1 byte per pixel; otherwise RGBA, 4 bytes
};

// Any PNG: a palette PNG keeps its indices as they are (whatever its palette holds), every
// other kind becomes 8-bit RGBA. False with `error` set on a missing or broken file.
bool readPng(const std::string& path, PngPicture& out, std::string& error);

// An 8-bit palette PNG with the palette's 256 colours (no filtering, one IDAT chunk);
// `transparentIndex` (0..255, or -1 for none) is fully transparent. False with `error`.
bool writeIndexedPng(const std::string& path, std::uint32_t width, std::uint32_t height,
                     const std::uint8_t* pixels, std::size_t stride, const engine::Palette& palette,
                     int transparentIndex, std::string& error);

}  // namespace zavelle::apps
