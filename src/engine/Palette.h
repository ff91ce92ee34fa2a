#pragma once
// The 256 colours in force while a Screen is shown. There is no system palette object:
// every change bumps `version`, which the window compares to know when to re-realize.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace zavelle::engine {

struct PaletteEntry {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t flags = 0;
};

class Palette {
  public:
    static constexpr std::uint8_t kNoCollapse = 4;  // flags of every entry written here

    Palette();  // ramp white to black over entries 0..235; 236..255 zero
    virtual ~Palette() = default;

    void gradient(int firstIndex, int count, int startRed, int startGreen, int startBlue,
                  int endRed, int endGreen, int endBlue);
    // Colour table of an 8-bit bitmap: BITMAP resource `resourceId` (low 16 bits), else the
    // file named by its decimal text. False (entries unchanged) when missing or malformed.
    bool loadFromBitmap(int resourceId);
    bool loadFromBitmap(const std::string& fileName);
    // The bytes of a bitmap, with or without the 14-byte "BM" file header.
    bool loadFromBitmapBytes(const std::uint8_t* bytes, std::size_t size);
    void rebuild() { ++version; }

    std::array<PaletteEntry, 256> entries{};
    std::uint32_t version = 0;  // changes at every rebuild
};

}  // namespace zavelle::engine
