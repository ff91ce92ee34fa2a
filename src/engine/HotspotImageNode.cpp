/*
 * Places a picture so that its hotspot falls on the node's pixel position, for drawing and for
 * both rectangles alike. setImage marks the rectangles stale and updateBounds recomputes them on
 * demand.
 */
#include "engine/HotspotImageNode.h"

#include "engine/FrameSet.h"

namespace zavelle::engine {

HotspotImageNode::HotspotImageNode(Image* picture) {
    setPosition(100, 100, 100);
    setImage(picture);
}

HotspotImageNode::HotspotImageNode(FrameSet* set)
    : HotspotImageNode(set ? set->frameAt(0) : nullptr) {
    frameSet = set;
}

void HotspotImageNode::setImage(Image* picture) {
    // The pointer is borrowed, so the picture must outlive its use here. Null keeps the previous
    // hotspot and bounds.
    image = picture;
    if (image) {
        hotspotX = image->hotspotX;
        hotspotY = image->hotspotY;
        bounds = image->bounds;
    }
    boundsDirty = true;
}

void HotspotImageNode::showFrame(std::int32_t index) {
    if (frameSet) setImage(frameSet->frameAt(index));
}

void HotspotImageNode::draw() {
    if (visible && !expired && target && image)
        target->blit(*image, pixelX - hotspotX, pixelY - hotspotY);
}

void HotspotImageNode::updateBounds() {
    if (!boundsDirty) return;
    const std::int32_t left = pixelX - hotspotX;
    const std::int32_t top = pixelY - hotspotY;
    const std::int32_t w = image ? image->width : 0;
    const std::int32_t h = image ? image->height : 0;
    // Edges are inclusive: width 16 with hotspot 8 at pixelX 100 spans 92 to 107. Without an
    // image, right is left - 1.
    imageRect = PixelRect{left, top, left + w - 1, top + h - 1};
    rect =
        PixelRect{left + bounds.left, top + bounds.top, left + bounds.right, top + bounds.bottom};
    boundsDirty = false;
}

}  // namespace zavelle::engine
