/*
 * Checks a doubly linked list of scene nodes that counts references and deletes a node when its
 * last reference goes, and then the position, age and collision state of single nodes. Nodes that
 * log their tag on deletion make lifetimes visible to the tests. The list walks with one built-in
 * cursor, which first() and next() move and which the insert and remove calls work from, so the
 * result of a call depends on the walk before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/NodeList.h"
#include "engine/SceneNode.h"

namespace zavelle::testing {
namespace {

// A node that reports its deletion.
class TracedNode : public engine::SceneNode {
  public:
    // The log must outlive the node, so the tests declare the vector before the list. The depth
    // goes in as z, which insertByDepth() sorts by.
    TracedNode(int tag, std::vector<int>* deleted, float d = 0) : tag(tag), deleted(deleted) {
        setPosition(0, 0, d);
    }
    ~TracedNode() override {
        if (deleted) deleted->push_back(tag);
    }
    int tag;
    std::vector<int>* deleted;
};

std::vector<int> tags(engine::NodeList& list) {
    std::vector<int> out;
    // This walk uses the list's own cursor, so a caller loses its place. The cast needs every node
    // in the list to be a TracedNode.
    for (engine::SceneNode* n = list.first(); n; n = list.next())
        out.push_back(static_cast<TracedNode*>(n)->tag);
    return out;
}

TEST(NodeList, EmptyListYieldsNothing) {
    engine::NodeList list;
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_FALSE(list.advance());
    EXPECT_EQ(list.removeCurrent(), nullptr);
    // The two end nodes exist even in an empty list. The tail points to itself, so a step past the
    // end stays on it.
    EXPECT_EQ(list.head->prev, nullptr);
    EXPECT_EQ(list.head->next, list.tail);
    EXPECT_EQ(list.tail->prev, list.head);
    EXPECT_EQ(list.tail->next, list.tail);
}

TEST(NodeList, PushBackAndFrontOrder) {
    std::vector<int> deleted;
    engine::NodeList list;
    for (int t : {1, 2, 3}) list.pushBack(new TracedNode(t, &deleted));
    EXPECT_EQ(tags(list), (std::vector<int>{1, 2, 3}));
    list.pushFront(new TracedNode(4, &deleted));
    EXPECT_EQ(tags(list), (std::vector<int>{4, 1, 2, 3}));
    EXPECT_EQ(list.count, 4);
}

TEST(NodeList, InsertBeforeAndAfterCursor) {
    std::vector<int> deleted;
    engine::NodeList list;
    list.insertAfter(new TracedNode(1, &deleted));  // no cursor: front
    list.pushBack(new TracedNode(3, &deleted));     // cursor on 3
    list.insertBefore(new TracedNode(2, &deleted));
    EXPECT_EQ(static_cast<TracedNode*>(list.current())->tag, 3);  // cursor stays
    // The cursor is still on 3, so 4 lands behind it.
    list.insertAfter(new TracedNode(4, &deleted));
    EXPECT_EQ(tags(list), (std::vector<int>{1, 2, 3, 4}));
}

TEST(NodeList, InsertByDepthKeepsDescendingNewerFirst) {
    std::vector<int> deleted;
    engine::NodeList list;
    // A new node goes before the first one that is not deeper: 150 passes 200 and stops at 100,
    // and the second node of depth 150 stops at the first.
    list.insertByDepth(new TracedNode(100, &deleted, 100));
    list.insertByDepth(new TracedNode(200, &deleted, 200));
    list.insertByDepth(new TracedNode(150, &deleted, 150));
    list.insertByDepth(new TracedNode(151, &deleted, 150));  // equal depth: goes first
    list.insertByDepth(new TracedNode(50, &deleted, 50));    // shallowest: appended
    EXPECT_EQ(tags(list), (std::vector<int>{200, 151, 150, 100, 50}));
}

TEST(NodeList, NodeInTwoListsDiesWithTheLastReference) {
    std::vector<int> deleted;
    auto* node = new TracedNode(7, &deleted);
    {
        engine::NodeList a, b;
        a.pushBack(node);
        b.pushBack(node);
        b.pushBack(node);  // twice in one list
        // The count goes by entries, not by lists: one in a and two in b.
        EXPECT_EQ(node->refCount, 3);
        a.clear();
        EXPECT_TRUE(deleted.empty());
        EXPECT_EQ(node->refCount, 2);
        b.first();
        EXPECT_EQ(b.removeCurrent(), node);  // still referenced: returned
        EXPECT_EQ(node->refCount, 1);
        b.first();
        // The node is gone after this call, so its pointer must not be used again; null tells the
        // caller so.
        EXPECT_EQ(b.removeCurrent(), nullptr);  // last one: deleted
        EXPECT_EQ(deleted, (std::vector<int>{7}));
    }
    // Both lists have been destroyed by now, and the node was still deleted just once.
    EXPECT_EQ(deleted.size(), 1u);
}

TEST(NodeList, RemoveCurrentMovesOnAndLeavesNullAtTheEnd) {
    std::vector<int> deleted;
    engine::NodeList list;
    for (int t : {1, 2, 3}) list.pushBack(new TracedNode(t, &deleted));
    list.first();
    list.next();
    // The null result means that 2 was deleted, not that nothing was removed. The cursor moves on
    // to 3, so the next call removes that one without another step.
    EXPECT_EQ(list.removeCurrent(), nullptr);
    EXPECT_EQ(static_cast<TracedNode*>(list.current())->tag, 3);
    EXPECT_EQ(list.removeCurrent(), nullptr);
    EXPECT_EQ(list.cursor, nullptr);
    EXPECT_EQ(tags(list), (std::vector<int>{1}));
    EXPECT_EQ(deleted, (std::vector<int>{2, 3}));
}

TEST(NodeList, PurgeExpiredRemovesOnlyExpired) {
    std::vector<int> deleted;
    engine::NodeList list, other;
    for (int t : {1, 2, 3, 4}) list.pushBack(new TracedNode(t, &deleted));
    engine::SceneNode* keep = nullptr;
    for (engine::SceneNode* n = list.first(); n; n = list.next()) {
        auto* t = static_cast<TracedNode*>(n);
        t->expired = t->tag % 2 == 0;
        if (t->tag == 4) keep = n;
    }
    // The second reference must exist before the purge; without it node 4 would be deleted along
    // with 2.
    other.pushBack(keep);
    list.purgeExpired();
    EXPECT_EQ(tags(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(deleted, (std::vector<int>{2}));  // 4 lives on in `other`

    for (engine::SceneNode* n = list.first(); n; n = list.next()) n->expired = true;
    list.purgeExpired();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.first(), nullptr);
    EXPECT_EQ(deleted, (std::vector<int>{2, 1, 3}));
}

TEST(NodeList, SaveAndRestoreCursorAllowNestedWalks) {
    std::vector<int> deleted;
    engine::NodeList list;
    for (int t : {1, 2, 3}) list.pushBack(new TracedNode(t, &deleted));
    std::vector<std::string> pairs;
    for (engine::SceneNode* a = list.first(); a; a = list.next()) {
        // The inner loop runs the same cursor to the end. Without saving and restoring it, the
        // outer walk would lose its place after the first node instead of giving 3 x 3 pairs.
        list.saveCursor();
        for (engine::SceneNode* b = list.first(); b; b = list.next())
            pairs.push_back(std::to_string(static_cast<TracedNode*>(a)->tag) +
                            std::to_string(static_cast<TracedNode*>(b)->tag));
        list.restoreCursor();
    }
    EXPECT_EQ(pairs.size(), 9u);
    EXPECT_EQ(pairs.back(), "33");
}

TEST(SceneNode, PositionTruncatesTowardZero) {
    engine::SceneNode n;
    n.boundsDirty = false;
    n.setPosition(-0.5f, 2.9f, 100.0f);
    EXPECT_EQ(n.pixelX, 0);
    EXPECT_EQ(n.pixelY, 2);
    EXPECT_EQ(n.pixelZ, 100);
    EXPECT_TRUE(n.boundsDirty);
    // Moves add to the exact position, not to the truncated pixel: y is 2.9 + 0.2 = 3.1 and gives
    // 3, where 2 + 0.2 would give 2. For x, -0.5 - 1 = -1.5 gives -1.
    n.moveByXY(-1.0f, 0.2f);
    EXPECT_EQ(n.pixelX, -1);
    EXPECT_EQ(n.pixelY, 3);
    n.moveBy({0.5f, -10.f});
    EXPECT_EQ(n.pixelX, -1);  // -1.0 exactly
    EXPECT_EQ(n.pixelY, -6);  // -6.9
    n.moveByXYZ(0, 0, -100.5f);
    EXPECT_EQ(n.pixelZ, 0);  // -0.5
}

TEST(SceneNode, AgeSaturatesAndLimitExpires) {
    engine::SceneNode n;
    // Starting one below the cap lets two calls show both reaching it and staying there.
    n.age = engine::SceneNode::kMaxAge - 1;
    n.checkExpiry();
    EXPECT_EQ(n.age, engine::SceneNode::kMaxAge);
    n.checkExpiry();
    EXPECT_EQ(n.age, engine::SceneNode::kMaxAge);  // never reaches 2^32 - 1
    EXPECT_FALSE(n.expired);

    engine::SceneNode limited;
    limited.ageLimit = 10;
    // Ten calls bring the age to 10, which equals the limit and is still allowed. The eleventh
    // goes past it and expires the node.
    for (int i = 0; i < 10; ++i) limited.checkExpiry();
    EXPECT_FALSE(limited.expired);
    limited.checkExpiry();
    EXPECT_TRUE(limited.expired);
}

TEST(SceneNode, OnCollideSetsThePartnersLayerBit) {
    engine::SceneNode n, partner;
    n.collisionBits = 0b1;
    partner.layer = 3;
    // Layer 3 sets bit 3, worth 8, and the bit already there is kept: 1 + 8 = 0b1001. Layer 35
    // maps to the same bit, as 35 - 32 = 3.
    n.onCollide(partner);
    EXPECT_EQ(n.collisionBits, 0b1001u);
    partner.layer = 35;  // only the low five bits count
    n.onCollide(partner);
    EXPECT_EQ(n.collisionBits, 0b1001u);
    // The bits last until the next animate(), so they must be read before it.
    n.animate();
    EXPECT_EQ(n.collisionBits, 0u);
}

}  // namespace
}  // namespace zavelle::testing
