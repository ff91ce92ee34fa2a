#pragma once
// The node lists of a Screen; no fields or behaviour of their own.
#include "engine/NodeList.h"

namespace zavelle::engine {

class ScreenNodeList : public NodeList {};

// A Screen's kind-1 (sprite) layer lists, the ones the collision pass walks.
class CollisionLayerList : public ScreenNodeList {};

}  // namespace zavelle::engine
