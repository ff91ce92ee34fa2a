/*
 * Blits one image at the node's truncated position, starting at depth 200; a null frame set gives
 * a null image, which draws nothing.
 */
#include "engine/PictureNode.h"

#include "engine/FrameSet.h"
#include "engine/Image.h"

namespace zavelle::engine {

PictureNode::PictureNode(Image* picture) : image(picture) {
    bucketKind = 2;
    setPosition(0, 0, 200);
}

PictureNode::PictureNode(FrameSet* set) : PictureNode(set ? set->frameAt(0) : nullptr) {
    frameSet = set;
}

void PictureNode::draw() {
    if (target && image) target->blit(*image, pixelX, pixelY);
}

}  // namespace zavelle::engine
