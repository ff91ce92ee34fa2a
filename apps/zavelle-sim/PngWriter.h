#pragma once
// Writes an 8-bit picture through its palette as an indexed PNG.
#include <string>

namespace zavelle {

class Image;
class Palette;

// False (with `error` set) when the file cannot be written.
bool writePalettePng(const std::string& path, const Image& image, const Palette& palette,
                     std::string& error);

}  // namespace zavelle
