#pragma once
// One 8-bit palettized picture (also the back buffer), with the per-picture data that
// transparent drawing and the overlap test use, and the blitter.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zavelle::engine {

class ByteReader;

inline constexpr std::uint8_t kTransparentIndex = 253;

struct PixelRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = -1;
    std::int32_t bottom = -1;
};

class Image {
  public:
    Image();  // 16 x 16
    Image(std::int32_t width, std::int32_t height);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // New owned pixels (contents undefined); drops masks and run table. Negative sizes count as 0.
    void resize(std::int32_t width, std::int32_t height);
    // Draw into memory owned by someone else (the window's back buffer). stride >= width.
    void adoptPixels(std::uint8_t* memory, std::int32_t width, std::int32_t height,
                     std::int32_t stride);
    // Decode one container frame record at the reader's position. False on a bad magic or
    // a record that ends before width x height pixels; the Image is then unchanged.
    bool decodeFrame(ByteReader& reader);
    void scanTransparency();
    void buildSpans();
    void buildMasks();
    void fill(std::uint8_t index);

    // Draw `source` with its top-left pixel at (x, y), skipping index 253 when it has
    // transparency; clipped to this Image.
    void blit(const Image& source, std::int32_t x, std::int32_t y);
    // Same placement and clipping, every pixel copied.
    void copyOpaque(const Image& source, std::int32_t x, std::int32_t y);

    std::uint8_t* row(std::int32_t y) { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
    const std::uint8_t* row(std::int32_t y) const {
        return pixels + static_cast<std::ptrdiff_t>(y) * stride;
    }
    std::uint8_t at(std::int32_t x, std::int32_t y) const { return row(y)[x]; }
    bool hasSpans() const { return !spans.empty(); }
    bool hasMasks() const { return !coverageMasks[0].empty(); }
    std::int32_t maskRowBytes() const { return (width + 7) / 8 + 1; }

    std::uint8_t* pixels = nullptr;
    std::int32_t pixelCount = 0;
    bool ownsPixels = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    std::vector<std::uint8_t> rowBuffer;  // scratch row, unused by the engine's drawing
    std::int32_t hotspotX = 0;
    std::int32_t hotspotY = 0;
    PixelRect bounds;
    bool hasTransparency = false;
    // Mask k: one bit per pixel (set where not 253), rows of maskRowBytes(), starting at column k.
    std::array<std::vector<std::uint8_t>, 8> coverageMasks;
    // Runs per row: transparent, opaque, transparent, ... summing to the width. Empty: none.
    std::vector<std::int32_t> spans;

  private:
    void dropPixels();
    void setGeometry(std::int32_t width, std::int32_t height, std::int32_t stride);
    std::unique_ptr<std::uint8_t[]> storage_;
};

}  // namespace zavelle::engine
