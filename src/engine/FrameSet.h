#pragma once
// The decoded frames of one hgf/rle container, with one selected frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Image.h"

namespace zavelle::engine {

class ByteReader;

class FrameSet {
  public:
    FrameSet() = default;
    virtual ~FrameSet();
    FrameSet(const FrameSet&) = delete;
    FrameSet& operator=(const FrameSet&) = delete;
    FrameSet(FrameSet&& other) noexcept;  // the frames keep their addresses

    // RCDATA resource (else the file named by the decimal id) / a file. False when the
    // blob cannot be loaded (the set is then unchanged). Decoding stops at the first bad
    // record; the frames before it stay.
    bool loadFrameSet(int resourceId);
    bool loadFrameSet(const std::string& fileName);
    // Empties the set and decodes the container in `reader` from its start.
    void decodeContainer(ByteReader& reader);

    void clear();
    std::int32_t frameCount() const { return static_cast<std::int32_t>(frames.size()); }
    // Low 16 bits of `index`; an index not below frameCount selects frame 0. No-op when empty.
    void selectFrame(std::int32_t index);
    Image* frameAt(std::int32_t index);
    // Takes over `image`, builds its masks and run table, selects it.
    void addFrame(Image* image);
    // A new frame of that size (no masks, no run table), selected and returned.
    Image* addBlankFrame(std::int32_t width, std::int32_t height);
    // Blit the selected frame onto the engine surface.
    void drawCurrentFrame(std::int32_t x, std::int32_t y);
    void drawFrame(std::int32_t x, std::int32_t y, std::int32_t index);

    Image* currentFrame = nullptr;
    std::uint32_t currentIndex = 0;
    std::vector<std::unique_ptr<Image>> frames;
};

}  // namespace zavelle::engine
