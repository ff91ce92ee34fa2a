/*
 * Takes a scene's nodes from being added to being drawn. Added nodes wait in a pending list until
 * an update that is not held places them, by depth in the list that drawing walks and by kind and
 * layer in a lookup list. That update then purges, updates, collides and checks, in that order.
 */
#include "engine/Screen.h"

#include "engine/SceneNode.h"

namespace zavelle::engine {

Screen::Screen() = default;

Screen::~Screen() {
    for (auto& list : collisionLayers) list.clear();
    for (auto& kind : otherLayers)
        for (auto& list : kind) list.clear();
    pendingNodes.clear();
    persistentNodes.clear();
    allNodes.clear();
}

NodeList* Screen::layerList(std::int32_t kind, std::int32_t layer) {
    if (layer < 0 || layer >= kLayers) return nullptr;
    if (kind == 1) return &collisionLayers[static_cast<std::size_t>(layer)];
    if (kind >= 2 && kind <= kKinds)
        return &otherLayers[static_cast<std::size_t>(kind - 2)][static_cast<std::size_t>(layer)];
    return nullptr;
}

SceneNode* Screen::firstInLayer(std::int32_t kind, std::int32_t layer) {
    NodeList* list = layerList(kind, layer);
    return list ? list->first() : nullptr;
}

void Screen::hold(std::int32_t count) {
    held = true;
    holdCount = count;
}

void Screen::add(SceneNode* node) {
    if (node) pendingNodes.pushBack(node);
}

void Screen::addPersistent(SceneNode* node) {
    if (!node) return;
    persistentNodes.pushBack(node);
    pendingNodes.pushBack(node);
}

void Screen::place(NodeList& source) {
    for (SceneNode* node = source.first(); node; node = source.next()) {
        // A layer outside 0..15 has no list: such a node is not placed, like kind 0.
        NodeList* list = layerList(node->bucketKind, node->layer);
        if (!list) continue;
        allNodes.insertByDepth(node);
        list->pushBack(node);
    }
}

void Screen::flushPending() {
    place(pendingNodes);
    // Cleared only after placing: each cell holds a reference, so the new lists need theirs before
    // this one goes.
    pendingNodes.clear();
}

void Screen::reset() {
    // Otherwise a persistent node still waiting here would be placed below and again at the next
    // flush.
    pendingNodes.clear();
    allNodes.clear();
    for (auto& list : collisionLayers) list.clear();
    for (auto& kind : otherLayers)
        for (auto& list : kind) list.clear();
    place(persistentNodes);
}

// With holdCount 2, three calls return true: two count down to 0 and the third clears held.
bool Screen::advanceHold() {
    const bool wasHeld = held;
    if (holdCount > 0)
        --holdCount;
    else
        held = false;
    return wasHeld;
}

void Screen::update() {
    if (advanceHold()) return;

    flushPending();
    allNodes.purgeExpired();
    for (int layer = 0; layer < kLayers; ++layer)
        for (int kind = 1; kind <= kKinds; ++kind) layerList(kind, layer)->purgeExpired();
    allNodes.updateAll();
    collisionPass();
    allNodes.checkAll();
}

void Screen::collisionPass() {
    for (int i = 0; i < kLayers; ++i) {
        // Bit j pairs layer i with layer j; bits below i are dropped, so the lower layer's mask
        // decides a pair. For i = 2 and mask 20, word is 5: layers 2 and 4 are tested, 3 is
        // skipped.
        std::int32_t word = collisionMasks[static_cast<std::size_t>(i)] >> i;
        // Only layers i..15 exist; higher bits have no list to test against.
        for (int j = i; word != 0 && j < kLayers; ++j, word >>= 1) {
            if ((word & 1) == 0) continue;
            CollisionLayerList& from = collisionLayers[static_cast<std::size_t>(i)];
            CollisionLayerList& against = collisionLayers[static_cast<std::size_t>(j)];
            // When i equals j both names are one list, so collideWith must leave its cursor in
            // place.
            for (SceneNode* a = from.first(); a; a = from.next()) against.collideWith(*a);
        }
    }
}

void Screen::draw() { allNodes.drawAll(); }

}  // namespace zavelle::engine
