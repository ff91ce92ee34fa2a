#pragma once
// The engine's one container: a doubly linked list of node pointers between two sentinels,
// with one built-in cursor. Every cell holds a reference; the last one to go deletes the node.
#include <cstdint>

#include "engine/NodeCell.h"

namespace zavelle::engine {

class SceneNode;

class NodeList {
  public:
    NodeList();
    virtual ~NodeList();
    NodeList(const NodeList&) = delete;
    NodeList& operator=(const NodeList&) = delete;

    void rewind();
    SceneNode* current() const { return cursor ? cursor->node : nullptr; }
    SceneNode* first();
    bool advance();
    SceneNode* next();

    void insertBefore(SceneNode* node);
    void insertAfter(SceneNode* node);
    void pushFront(SceneNode* node);
    void pushBack(SceneNode* node);
    // Before the first node whose depth is <= the node's: descending depth, newer first.
    void insertByDepth(SceneNode* node);
    // Unlinks the cursor's cell and moves the cursor on. Returns the node, or null when
    // there was no cursor or the node was deleted as its last reference went.
    SceneNode* removeCurrent();
    void clear();
    void purgeExpired();
    void updateAll();
    void checkAll();
    void drawAll();
    // Tests `node` against every node of this list (the Screen's pair test); keeps the cursor.
    void collideWith(SceneNode& node);
    void saveCursor() { savedCursor = cursor; }
    void restoreCursor() { cursor = savedCursor; }

    std::int32_t size() const { return count; }
    bool empty() const { return count == 0; }

    NodeCell* cursor = nullptr;
    NodeCell* head;
    NodeCell* tail;
    NodeCell* savedCursor = nullptr;
    std::int32_t count = 0;

  private:
    void linkAfter(NodeCell* where, SceneNode* node);
    void resetLinks();
};

}  // namespace zavelle::engine
