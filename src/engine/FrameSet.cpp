/*
 * Decodes containers of pictures into owned images and draws the selected one onto the engine
 * surface. Both loaders fill a ByteReader first; decodeContainer then empties the set and appends
 * record after record through addFrame. The selection is shared state, so frameAt and drawFrame
 * also change what drawCurrentFrame shows next.
 */
#include "engine/FrameSet.h"

#include "engine/ByteReader.h"
#include "engine/Surface.h"

namespace zavelle::engine {

FrameSet::~FrameSet() = default;

FrameSet::FrameSet(FrameSet&& other) noexcept
    : currentFrame(other.currentFrame),
      currentIndex(other.currentIndex),
      frames(std::move(other.frames)) {
    // Without this the source would keep a selection pointer to a frame it no longer owns.
    other.clear();
}

void FrameSet::clear() {
    frames.clear();
    currentFrame = nullptr;
    currentIndex = 0;
}

bool FrameSet::loadFrameSet(int resourceId) {
    ByteReader reader;
    if (!reader.load(resourceId)) return false;
    decodeContainer(reader);
    return true;
}

bool FrameSet::loadFrameSet(const std::string& fileName) {
    ByteReader reader;
    if (!reader.load(fileName)) return false;
    decodeContainer(reader);
    return true;
}

void FrameSet::decodeContainer(ByteReader& reader) {
    clear();
    reader.rewind();
    const std::uint16_t count = reader.readU16BE();
    for (std::uint32_t i = 0; i < count; ++i) {
        auto image = std::make_unique<Image>();
        if (!image->decodeFrame(reader)) break;
        // Ownership passes to addFrame, which selects each frame as it arrives, so the last
        // decoded one ends up selected.
        addFrame(image.release());
    }
}

void FrameSet::selectFrame(std::int32_t index) {
    if (frames.empty()) return;
    // Index 0x10002 becomes 2, and -1 becomes 65535, which selects frame 0 in any smaller set.
    std::uint32_t i = static_cast<std::uint32_t>(index) & 0xFFFFu;
    if (i >= frames.size()) i = 0;
    currentIndex = i;
    currentFrame = frames[i].get();
}

Image* FrameSet::frameAt(std::int32_t index) {
    selectFrame(index);
    return currentFrame;
}

void FrameSet::addFrame(Image* image) {
    if (!image) return;
    frames.emplace_back(image);
    image->buildMasks();
    image->buildSpans();
    selectFrame(frameCount() - 1);
}

Image* FrameSet::addBlankFrame(std::int32_t width, std::int32_t height) {
    frames.push_back(std::make_unique<Image>(width, height));
    selectFrame(frameCount() - 1);
    return frames.back().get();
}

void FrameSet::drawCurrentFrame(std::int32_t x, std::int32_t y) {
    Image* surface = engineSurface();
    if (currentFrame && surface) surface->blit(*currentFrame, x, y);
}

void FrameSet::drawFrame(std::int32_t x, std::int32_t y, std::int32_t index) {
    selectFrame(index);
    drawCurrentFrame(x, y);
}

}  // namespace zavelle::engine
