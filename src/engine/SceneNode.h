#pragma once
// Base of everything a Screen shows or animates: float position with truncated integer
// copies, draw bucket (kind and layer), expiry, and the lists' reference count.
#include <cstdint>

namespace zavelle::engine {

class Image;

struct FloatPair {
    float x = 0;
    float y = 0;
};

class SceneNode {
  public:
    SceneNode();
    virtual ~SceneNode() = default;
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    virtual void move() {}
    virtual void animate() { collisionBits = 0; }
    virtual void checkExpiry();
    virtual void draw() {}
    virtual void onCollide(SceneNode& other);

    void setPosition(float x, float y, float depth);
    void setXYZ(float x, float y, float depth) { setPosition(x, y, depth); }
    void setXY(float x, float y);
    void moveBy(FloatPair delta) { moveByXY(delta.x, delta.y); }
    void moveByXYZ(float dx, float dy, float dDepth);
    void moveByXY(float dx, float dy);

    static constexpr std::uint32_t kNoAgeLimit = 0xFFFFFFFFu;
    static constexpr std::uint32_t kMaxAge = 0xFFFFFFFEu;

    std::int32_t bucketKind = 0;
    std::int32_t layer = 0;
    std::uint8_t collisionGroup = 0;
    bool expired = false;
    bool boundsDirty = true;
    float x = 0;
    float y = 0;
    float depth = 0;
    std::int32_t pixelX = 0;
    std::int32_t pixelY = 0;
    std::int32_t pixelZ = 0;
    std::uint32_t ageLimit = kNoAgeLimit;
    std::uint32_t age = 0;
    std::uint32_t collisionBits = 0;
    Image* target;  // the engine surface at construction
    std::int32_t refCount = 0;

  private:
    void positionChanged();
};

}  // namespace zavelle::engine
