/*
 * Keeps scene nodes in a doubly linked list between two sentinel cells and runs the update,
 * expiry, draw and collision passes over them. One cursor serves both editing and walking, so a
 * node hook that moves it changes where the running pass continues. Each link counts as one
 * reference on its node, and unlinking deletes the node when the count reaches zero.
 */
#include "engine/NodeList.h"

#include "engine/Overlap.h"
#include "engine/SceneNode.h"

namespace zavelle::engine {

NodeList::NodeList() : head(new NodeCell), tail(new NodeCell) { resetLinks(); }

NodeList::~NodeList() {
    clear();
    delete head;
    delete tail;
}

void NodeList::resetLinks() {
    head->prev = nullptr;
    head->next = tail;
    tail->prev = head;
    tail->next = tail;
    cursor = nullptr;
    count = 0;
}

void NodeList::rewind() { cursor = count == 0 ? nullptr : head->next; }

SceneNode* NodeList::first() {
    rewind();
    return current();
}

bool NodeList::advance() {
    if (cursor == nullptr || cursor->next == tail) {
        cursor = nullptr;
        return false;
    }
    cursor = cursor->next;
    return true;
}

SceneNode* NodeList::next() {
    advance();
    return current();
}

void NodeList::linkAfter(NodeCell* where, SceneNode* node) {
    NodeCell* cell = new NodeCell;
    cell->node = node;
    cell->prev = where;
    cell->next = where->next;
    where->next->prev = cell;
    where->next = cell;
    ++count;
    ++node->refCount;
}

void NodeList::insertBefore(SceneNode* node) {
    if (!node) return;
    if (cursor == nullptr || cursor == head) {
        pushFront(node);
        return;
    }
    linkAfter(cursor->prev, node);
}

void NodeList::insertAfter(SceneNode* node) {
    if (!node) return;
    if (cursor == nullptr || cursor == tail) {
        pushFront(node);
        return;
    }
    linkAfter(cursor, node);
}

void NodeList::pushFront(SceneNode* node) {
    if (!node) return;
    linkAfter(head, node);
    cursor = head->next;
}

void NodeList::pushBack(SceneNode* node) {
    if (!node) return;
    linkAfter(tail->prev, node);
    cursor = tail->prev;
}

void NodeList::insertByDepth(SceneNode* node) {
    if (!node) return;
    // The list is expected to run from high depth to low. An equal depth goes in front of its
    // peers: a new 20 in 30, 20, 10 lands right after 30.
    for (SceneNode* n = first(); n; n = next()) {
        if (n->depth <= node->depth) {
            insertBefore(node);
            return;
        }
    }
    pushBack(node);
}

SceneNode* NodeList::removeCurrent() {
    if (cursor == nullptr || cursor == head || cursor == tail) return nullptr;
    NodeCell* cell = cursor;
    // Steps off the cell while its next link is still valid, leaving the cursor on the following
    // node, or null after the last one.
    advance();
    cell->prev->next = cell->next;
    cell->next->prev = cell->prev;
    if (savedCursor == cell) savedCursor = nullptr;
    SceneNode* node = cell->node;
    delete cell;
    --count;
    // Null is also returned when the node is deleted here, so it does not prove that nothing was
    // removed.
    if (--node->refCount <= 0) {
        delete node;
        return nullptr;
    }
    return node;
}

void NodeList::clear() {
    NodeCell* cell = head->next;
    while (cell != tail) {
        NodeCell* following = cell->next;
        SceneNode* node = cell->node;
        delete cell;
        if (--node->refCount <= 0) delete node;
        cell = following;
    }
    resetLinks();
    savedCursor = nullptr;
}

void NodeList::purgeExpired() {
    rewind();
    // The count is taken before any removal and bounds the loop. removeCurrent already moves the
    // cursor on, so only surviving nodes need advance.
    const std::int32_t n = count;
    for (std::int32_t i = 0; i < n; ++i) {
        SceneNode* node = current();
        if (!node) break;
        if (node->expired)
            removeCurrent();
        else
            advance();
    }
}

void NodeList::updateAll() {
    for (SceneNode* n = first(); n; n = next()) {
        n->move();
        n->animate();
    }
}

void NodeList::checkAll() {
    for (SceneNode* n = first(); n; n = next()) n->checkExpiry();
}

void NodeList::drawAll() {
    // Expired nodes can still be linked until purgeExpired runs. List order is drawing order, so
    // later nodes go over earlier ones.
    for (SceneNode* n = first(); n; n = next())
        if (!n->expired) n->draw();
}

void NodeList::collideWith(SceneNode& a) {
    saveCursor();
    for (SceneNode* b = first(); b; b = next()) {
        // Groups are bit masks: 6 and 3 share a bit and go on to the overlap test, while 4 and 3
        // are skipped.
        if (b == &a || (b->collisionGroup & a.collisionGroup) == 0) continue;
        if (!drawnAreasOverlap(a, *b)) continue;
        markCollided(*b);
        b->onCollide(a);
        markCollided(a);
        a.onCollide(*b);
    }
    restoreCursor();
}

}  // namespace zavelle::engine
