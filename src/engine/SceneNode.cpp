/*
 * Keeps a node's float position and its integer copies in step, and tracks its age and collisions.
 * Each setter and mover goes through positionChanged, so writing x, y or depth directly leaves the
 * pixel copies and boundsDirty stale.
 */
#include "engine/SceneNode.h"

#include <cmath>
#include <limits>

#include "engine/Surface.h"

namespace zavelle::engine {

namespace {
// Truncation toward zero, saturated so that far-away floats cannot overflow.
std::int32_t truncate(float v) {
    if (std::isnan(v)) return 0;
    constexpr float lo = static_cast<float>(std::numeric_limits<std::int32_t>::min());
    constexpr float hi = 2147483520.0f;  // largest float below 2^31
    if (v <= lo) return std::numeric_limits<std::int32_t>::min();
    if (v >= hi) return static_cast<std::int32_t>(hi);
    return static_cast<std::int32_t>(v);
}
}  // namespace

SceneNode::SceneNode() : target(engineSurface()) {}

void SceneNode::checkExpiry() {
    age += 1;
    // Age stops one short of kNoAgeLimit, so a node with that limit cannot expire by age. With
    // ageLimit 2, the third call expires the node.
    if (age == kNoAgeLimit) age = kMaxAge;
    if (age > ageLimit) expired = true;
}

void SceneNode::onCollide(SceneNode& other) {
    // Layers share bits modulo 32, as the mask keeps the shift in range: layer 33 sets bit 1.
    collisionBits |= 1u << (static_cast<std::uint32_t>(other.layer) & 31u);
}

void SceneNode::positionChanged() {
    pixelX = truncate(x);
    pixelY = truncate(y);
    pixelZ = truncate(depth);
    boundsDirty = true;
}

void SceneNode::setPosition(float nx, float ny, float nd) {
    x = nx;
    y = ny;
    depth = nd;
    positionChanged();
}

void SceneNode::setXY(float nx, float ny) {
    x = nx;
    y = ny;
    positionChanged();
}

void SceneNode::moveByXYZ(float dx, float dy, float dd) {
    x += dx;
    y += dy;
    depth += dd;
    positionChanged();
}

void SceneNode::moveByXY(float dx, float dy) {
    x += dx;
    y += dy;
    positionChanged();
}

}  // namespace zavelle::engine
