/*
 * Decides whether two image nodes touch, cheapest test first: node types and images, then
 * rectangles, then coverage bits when both nodes are pixel-precise and have masks. Recording a hit
 * on a sprite is a separate step, markCollided.
 */
#include "engine/Overlap.h"

#include <algorithm>

#include "engine/HotspotImageNode.h"
#include "engine/Sprite.h"

namespace zavelle::engine {

namespace {

bool masksOverlap(const HotspotImageNode& a, const HotspotImageNode& b) {
    const PixelRect& ra = a.imageRect;
    const PixelRect& rb = b.imageRect;
    const std::int32_t left = std::max(ra.left, rb.left);
    const std::int32_t right = std::min(ra.right, rb.right);
    const std::int32_t top = std::max(ra.top, rb.top);
    const std::int32_t bottom = std::min(ra.bottom, rb.bottom);
    // The caller compared rect while this compares imageRect, so the intersection can still be
    // empty here.
    if (left > right || top > bottom) return false;
    // The inclusive width is rounded up to whole bytes: 10 columns need (10 + 7) / 8 = 2.
    const std::int32_t bytes = (right - left + 1 + 7) / 8;
    const std::int32_t da = left - ra.left, db = left - rb.left;
    // The mask is picked by the offset's remainder and the byte by its quotient, so both rows line
    // up at the overlap's left column and can be ANDed bytewise. Offset 11 takes mask 3 from byte
    // 1.
    const std::uint8_t* ma = a.image->coverageMasks[da % 8].data() + da / 8;
    const std::uint8_t* mb = b.image->coverageMasks[db % 8].data() + db / 8;
    const std::int32_t rowA = a.image->maskRowBytes(), rowB = b.image->maskRowBytes();
    for (std::int32_t y = top; y <= bottom; ++y) {
        const std::uint8_t* pa = ma + static_cast<std::ptrdiff_t>(y - ra.top) * rowA;
        const std::uint8_t* pb = mb + static_cast<std::ptrdiff_t>(y - rb.top) * rowB;
        for (std::int32_t j = 0; j < bytes; ++j)
            if (pa[j] & pb[j]) return true;
    }
    return false;
}

}  // namespace

bool drawnAreasOverlap(SceneNode& first, SceneNode& second) {
    auto* a = dynamic_cast<HotspotImageNode*>(&first);
    auto* b = dynamic_cast<HotspotImageNode*>(&second);
    if (!a || !b || !a->image || !b->image) return false;
    a->updateBounds();
    b->updateBounds();
    if (a->rect.left > b->rect.right || b->rect.left > a->rect.right) return false;
    if (a->rect.top > b->rect.bottom || b->rect.top > a->rect.bottom) return false;
    if (a->pixelPrecise && b->pixelPrecise && a->image->hasMasks() && b->image->hasMasks())
        return masksOverlap(*a, *b);
    return true;
}

void markCollided(SceneNode& node) {
    if (auto* sprite = dynamic_cast<Sprite*>(&node)) sprite->collided = true;
}

}  // namespace zavelle::engine
