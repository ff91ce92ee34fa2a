#pragma once
// The collision pass's pair test on two nodes' drawn areas.
namespace zavelle::engine {

class SceneNode;

// True when both are image nodes whose rectangles overlap (edges inclusive) and, when both
// are pixel-precise with coverage masks, some opaque pixels coincide.
bool drawnAreasOverlap(SceneNode& a, SceneNode& b);
// Sets the sprite's collided flag (nothing for other nodes).
void markCollided(SceneNode& node);

}  // namespace zavelle::engine
