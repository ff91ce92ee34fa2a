#pragma once
// A picture placed by its hotspot (its centre), optionally taken from a FrameSet.
#include <cstdint>

#include "engine/Image.h"
#include "engine/SceneNode.h"

namespace zavelle::engine {

class FrameSet;

class HotspotImageNode : public SceneNode {
  public:
    explicit HotspotImageNode(Image* image);
    explicit HotspotImageNode(FrameSet* frameSet);  // shows frame 0

    void draw() override;

    void setImage(Image* image);
    // Selects the frame (out of range: frame 0) and shows it; nothing without a frame set.
    void showFrame(std::int32_t index);
    // Recomputes rect and imageRect from the position when boundsDirty is set.
    void updateBounds();

    bool visible = true;
    Image* image = nullptr;
    PixelRect rect;
    PixelRect imageRect;
    bool pixelPrecise = false;
    FrameSet* frameSet = nullptr;
    std::int32_t hotspotX = 0;
    std::int32_t hotspotY = 0;
    PixelRect bounds;
};

}  // namespace zavelle::engine
