#pragma once
// One scene: its palette, its nodes in depth order, the persistent and pending nodes, and
// 64 lookup lists (bucket kinds 1..4 by layers 0..15) of which kind 1 are collision layers.
#include <array>
#include <cstdint>

#include "engine/CollisionLayerList.h"
#include "engine/Palette.h"
#include "engine/ScreenNodeList.h"

namespace zavelle::engine {

class SceneNode;

class Screen {
  public:
    static constexpr int kKinds = 4;
    static constexpr int kLayers = 16;

    Screen();  // held, holdCount 0: the first update only clears the hold
    virtual ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void update();
    // The hold of update() alone: true while the Screen was held (the update stops there).
    bool advanceHold();
    void draw();
    void hold(std::int32_t count);
    void add(SceneNode* node);
    void addPersistent(SceneNode* node);
    void flushPending();
    void reset();
    // First node of that kind (1..4) and layer (0..15), or null.
    SceneNode* firstInLayer(std::int32_t kind, std::int32_t layer);
    // The lookup list of a kind (1..4) and layer (0..15); null outside those.
    NodeList* layerList(std::int32_t kind, std::int32_t layer);

    bool held = true;
    Palette palette;
    ScreenNodeList allNodes;
    ScreenNodeList persistentNodes;
    ScreenNodeList pendingNodes;
    std::array<CollisionLayerList, kLayers> collisionLayers;                  // kind 1
    std::array<std::array<ScreenNodeList, kLayers>, kKinds - 1> otherLayers;  // kinds 2..4
    std::array<std::int32_t, kLayers> collisionMasks{};
    std::int32_t holdCount = 0;

  private:
    void place(NodeList& source);
    void collisionPass();
};

}  // namespace zavelle::engine
