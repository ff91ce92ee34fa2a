/*
 * Moves a sprite by its velocity and steps its frames and blinking once per animate call. Bucket
 * kind 1 puts it in the Screen's collision layers.
 */
#include "engine/Sprite.h"

#include "engine/FrameSet.h"

namespace zavelle::engine {

void Sprite::initSprite() {
    bucketKind = 1;
    collisionGroup = 1;
}

Sprite::Sprite(Image* picture) : HotspotImageNode(picture) { initSprite(); }

Sprite::Sprite(FrameSet* set) : HotspotImageNode(set) {
    initSprite();
    rangeLast = set && set->frameCount() > 0 ? set->frameCount() - 1 : 0;
}

void Sprite::move() { moveByXYZ(velocity[0], velocity[1], velocity[2]); }

void Sprite::animate() {
    SceneNode::animate();
    if (animating) {
        delayCount += 1;
        // frameDelay counts the extra calls between frames: 0 steps on every call, 2 on every
        // third.
        if (delayCount > frameDelay) {
            delayCount = 0;
            frame += 1;
            if (frame > rangeLast) frame = rangeFirst;
            showFrame(frame);
        }
    }
    if (blinking) {
        blinkCount += 1;
        if (blinkCount >= blinkOn + blinkOff) blinkCount = 0;
        visible = blinkCount < blinkOn;
    }
}

void Sprite::setFrameRange(std::int32_t first, std::int32_t last) {
    if (first == rangeFirst && last == rangeLast) return;
    // The place within the range is kept if it fits: frame 5 of 4..7 becomes 11 in 10..13, but 20
    // in 20..20.
    const std::int64_t offset = static_cast<std::int64_t>(frame) - rangeFirst;
    rangeFirst = first;
    rangeLast = last;
    frame = first;
    if (offset <= static_cast<std::int64_t>(last) - first)
        frame = static_cast<std::int32_t>(first + offset);
    showFrame(frame);
}

void Sprite::setBlinking(bool on) {
    blinking = on;
    // Blinking may stop in a hidden phase, so the sprite is shown again.
    if (!on) visible = true;
}

void Sprite::setBlinkTimes(std::int32_t n) {
    blinkOn = blinkOff = n;
    blinkCount = 0;
}

}  // namespace zavelle::engine
