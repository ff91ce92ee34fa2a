/*
 * Holds the state that Sprite::animate advances by counting calls, not milliseconds, so animation
 * speed follows the update rate. Frame ranges include both ends.
 */
#pragma once
// An animated HotspotImageNode: velocity, a frame range stepped by animate, and blinking.
#include <cstdint>

#include "engine/HotspotImageNode.h"

namespace zavelle::engine {

class Sprite : public HotspotImageNode {
  public:
    explicit Sprite(Image* image);        // range 0..0
    explicit Sprite(FrameSet* frameSet);  // range 0..frameCount-1

    void move() override;
    void animate() override;

    void setFrameRange(std::int32_t first, std::int32_t last);
    void setAnimating(bool on) { animating = on; }
    void setBlinking(bool on);
    void setBlinkTimes(std::int32_t n);

    // Set by markCollided; animate clears collisionBits but leaves this flag alone.
    bool collided = false;
    // Added to x, y and depth on each move.
    float velocity[3] = {0, 0, 0};
    bool animating = false;
    std::int32_t frameDelay = 0;
    std::int32_t delayCount = 0;
    std::int32_t frame = 0;
    std::int32_t rangeFirst = 0;
    std::int32_t rangeLast = 0;
    bool blinking = false;
    // Visible and hidden lengths in animate calls; with 1 and 1 the sprite alternates.
    std::int32_t blinkOn = 1;
    std::int32_t blinkOff = 1;
    std::int32_t blinkCount = 0;

  private:
    void initSprite();
};

}  // namespace zavelle::engine
