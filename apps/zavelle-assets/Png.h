#pragma once
// PNG files through libpng: what the asset commands read and write.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Palette.h"

namespace assets {

struct PngPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool indexed = false;              // palette PNG: `pixels` holds one index per pixel
    std::vector<std::uint8_t> pixels;  // indexed: 1 byte per pixel; otherwise RGBA, 4 bytes
};

// False with `error` set on a missing or broken file.
bool readPng(const std::string& path, PngPicture& out, std::string& error);
// An 8-bit palette PNG with the palette's colours; index 253 fully transparent.
bool writeIndexedPng(const std::string& path, std::uint32_t width, std::uint32_t height,
                     const std::uint8_t* pixels, std::size_t stride,
                     const zavelle::engine::Palette& palette, std::string& error);

}  // namespace assets
