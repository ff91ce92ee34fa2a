#pragma once
// Writes an 8-bit picture through its palette as an indexed PNG.
#include <string>

namespace zavelle::engine {
class Image;
class Palette;
}  // namespace zavelle::engine

namespace zavelle {

// False (with `error` set) when the file cannot be written.
bool writePalettePng(const std::string& path, const engine::Image& image,
                     const engine::Palette& palette, std::string& error);

}  // namespace zavelle
