/*
 * Drives a screen through adding, updating, drawing and resetting nodes, and checks order,
 * lifetime and collisions. Logging nodes write each call into a shared list of strings, so a test
 * can compare the exact sequence, and a second list records destruction. Added nodes wait as
 * pending until a flush or an unheld update places them in the list of all nodes and in a list for
 * their kind and layer. Reference counts decide when a node dies. A new screen starts held, so
 * many tests call update once before they begin.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/Screen.h"
#include "engine/Sprite.h"

namespace zavelle::testing {
namespace {

// Records every call the Screen makes on it into a shared log.
class LoggingNode : public engine::SceneNode {
  public:
    // The kind, layer and depth are set here because placement reads them later. Both logs are
    // borrowed and must outlive the node; a null deleted log turns off the record of destruction.
    LoggingNode(std::string name, std::vector<std::string>* log, int kind, int layerIndex = 0,
                float d = 100, std::vector<std::string>* deleted = nullptr)
        : name(std::move(name)), log(log), deleted(deleted) {
        bucketKind = kind;
        layer = layerIndex;
        setPosition(0, 0, d);
    }
    ~LoggingNode() override {
        if (deleted) deleted->push_back(name);
    }
    void move() override { log->push_back("move " + name); }
    void animate() override { log->push_back("animate " + name); }
    void checkExpiry() override {
        // The base check runs first because it is what marks the node as expired. Without it the
        // ageLimit test could not work.
        engine::SceneNode::checkExpiry();
        log->push_back("check " + name);
    }
    void draw() override { log->push_back("draw " + name); }

    std::string name;
    std::vector<std::string>* log;
    std::vector<std::string>* deleted;
};

class ScreenTest : public testing::EngineTest {
  protected:
    std::vector<std::string> log;
    std::vector<std::string> deleted;
    // The caller gets a raw pointer and hands it to a screen or list, whose references then keep
    // it alive. It may be gone after an update that drops or purges it.
    LoggingNode* node(const std::string& name, int kind, int layer = 0, float depth = 100) {
        return new LoggingNode(name, &log, kind, layer, depth, &deleted);
    }
    // Clears the log first so that earlier update calls do not mix with the draw calls, and
    // returns a copy that later logging won't change.
    std::vector<std::string> drawn(engine::Screen& s) {
        log.clear();
        s.draw();
        return log;
    }
};

TEST_F(ScreenTest, NewScreenIsHeldForExactlyOneUpdate) {
    engine::Screen s;
    s.add(node("a", 2));
    EXPECT_TRUE(s.held);
    s.update();  // clears the hold only
    EXPECT_FALSE(s.held);
    // The pending node is not even placed while the screen is held, so the count stays 0 until the
    // second update.
    EXPECT_EQ(s.allNodes.count, 0);
    s.update();
    EXPECT_EQ(s.allNodes.count, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"move a", "animate a", "check a"}));
}

TEST_F(ScreenTest, HoldSkipsCountPlusOneUpdates) {
    for (int count : {0, 1, 20}) {
        engine::Screen s;
        // Uses up the hold a new screen starts with, so that the count measured below comes from
        // hold() alone.
        s.update();
        s.addPersistent(node("n", 2));
        s.hold(count);
        log.clear();
        int skipped = 0;
        // An update that logs nothing was skipped. The limit of 100 ends the loop if the hold is
        // never released; the largest expected result is 21.
        while (log.empty() && skipped < 100) {
            s.update();
            if (log.empty()) ++skipped;
        }
        EXPECT_EQ(skipped, count + 1) << "hold " << count;
    }
}

TEST_F(ScreenTest, PlacementOrdersByDepthAndFilesByKindAndLayer) {
    engine::Screen s;
    s.update();
    s.add(node("far", 1, 0, 300));
    s.add(node("first150", 2, 5, 150));
    s.add(node("second150", 2, 5, 150));
    s.add(node("near", 4, 15, 10));
    s.flushPending();
    // Greater depth draws first. At equal depth the node added later goes in front of the earlier
    // one in the list, so it is drawn before it.
    EXPECT_EQ(drawn(s), (std::vector<std::string>{"draw far", "draw second150", "draw first150",
                                                  "draw near"}));
    // The layer's first node is first150 although second150 is drawn earlier, so the draw order
    // can't be read off a layer list.
    EXPECT_EQ(static_cast<LoggingNode*>(s.firstInLayer(2, 5))->name, "first150");
    EXPECT_EQ(static_cast<LoggingNode*>(s.firstInLayer(1, 0))->name, "far");
    EXPECT_EQ(static_cast<LoggingNode*>(s.firstInLayer(4, 15))->name, "near");
    EXPECT_EQ(s.firstInLayer(3, 0), nullptr);
    // Kinds outside 1 to 4 and layers outside 0 to 15 give null, the same answer as an empty list
    // such as (3, 0).
    for (int kind : {0, 5, -1}) EXPECT_EQ(s.firstInLayer(kind, 0), nullptr) << kind;
    EXPECT_EQ(s.firstInLayer(1, 16), nullptr);
}

TEST_F(ScreenTest, DepthChangeAfterPlacementKeepsDrawOrder) {
    engine::Screen s;
    s.update();
    auto* back = node("back", 2, 0, 200);
    s.add(back);
    s.add(node("front", 2, 0, 100));
    s.flushPending();
    // Depth 1 would put this node in front of the one at 100, but changing the position does not
    // sort the list again.
    back->setPosition(0, 0, 1);
    EXPECT_EQ(drawn(s), (std::vector<std::string>{"draw back", "draw front"}));
}

TEST_F(ScreenTest, KindZeroIsDroppedUnlessPersistent) {
    engine::Screen s;
    s.update();
    s.add(node("plain", 0));
    auto* kept = node("kept", 0);
    s.addPersistent(kept);
    s.update();
    EXPECT_EQ(deleted, (std::vector<std::string>{"plain"}));
    EXPECT_EQ(s.allNodes.count, 0);
    EXPECT_EQ(s.persistentNodes.count, 1);
    // The persistent list holds the one reference, since kind 0 has no bucket to be placed in. The
    // plain node had no such reference and was deleted.
    EXPECT_EQ(kept->refCount, 1);
    EXPECT_TRUE(log.empty());  // never updated or drawn
}

TEST_F(ScreenTest, LayerOutsideTheSixteenIsNotPlaced) {
    engine::Screen s;
    s.update();
    s.add(node("bad", 1, 16));
    s.add(node("negative", 2, -1));
    s.flushPending();
    EXPECT_EQ(s.allNodes.count, 0);
    EXPECT_EQ(deleted.size(), 2u);
}

TEST_F(ScreenTest, ExpiredNodeIsSkippedByDrawThenPurgedEverywhere) {
    engine::Screen s;
    s.update();
    auto* mortal = node("mortal", 3, 2);
    // With a limit of 0 the first expiry check already expires the node, after it has moved and
    // animated once.
    mortal->ageLimit = 0;
    s.add(mortal);
    s.add(node("other", 3, 2));
    s.update();  // places, updates, expires mortal at its first check
    EXPECT_TRUE(mortal->expired);
    // The expired node stays listed until the next update, so code that walks the lists between
    // the two must test the expired flag.
    EXPECT_EQ(s.allNodes.count, 2);
    EXPECT_EQ(drawn(s), (std::vector<std::string>{"draw other"}));
    s.update();
    EXPECT_EQ(deleted, (std::vector<std::string>{"mortal"}));
    EXPECT_EQ(s.allNodes.count, 1);
    EXPECT_EQ(s.layerList(3, 2)->count, 1);
}

TEST_F(ScreenTest, UpdateMovesAndAnimatesEachNodeBeforeTheNext) {
    engine::Screen s;
    s.update();
    s.add(node("a", 2, 0, 200));
    s.add(node("b", 2, 0, 100));
    s.update();
    // Moving and animating alternate per node, in list order, while the expiry checks form a
    // second pass after them. A node's move therefore sees nodes before it already updated and
    // those after it not yet.
    EXPECT_EQ(log, (std::vector<std::string>{"move a", "animate a", "move b", "animate b",
                                             "check a", "check b"}));
}

TEST_F(ScreenTest, ResetPlacesPersistentNodesAgain) {
    engine::Screen s;
    s.update();
    auto* keep = node("keep", 2, 1, 50);
    s.addPersistent(keep);
    s.add(node("temp", 2, 1, 60));
    s.update();
    keep->setPosition(0, 0, 500);  // re-sorted only by a new placement
    s.reset();
    EXPECT_EQ(deleted, (std::vector<std::string>{"temp"}));
    // One entry in each list means the old placement was taken out before the new one was made;
    // otherwise the node would be listed twice. The new placement needs no further update.
    EXPECT_EQ(s.allNodes.count, 1);
    EXPECT_EQ(s.layerList(2, 1)->count, 1);
    EXPECT_EQ(keep->refCount, 3);  // persistent, all nodes, layer
    EXPECT_EQ(s.persistentNodes.count, 1);
}

TEST_F(ScreenTest, DestructorDeletesNodesHeldByNoOtherList) {
    // Declared before the screen so that it outlives it. Its reference alone keeps the shared node
    // alive once the inner block ends.
    engine::NodeList outside;
    {
        engine::Screen s;
        s.update();
        auto* shared = node("shared", 2);
        outside.pushBack(shared);
        s.add(shared);
        s.add(node("own", 1));
        s.addPersistent(node("persistent", 0));
        s.flushPending();
    }
    // The two deleted nodes are the ordinary one and the persistent one. The shared node drops
    // back to a single reference.
    EXPECT_EQ(deleted.size(), 2u);
    EXPECT_EQ(outside.first()->refCount, 1);
}

// Collision pass over sprites: mask bits select layer pairs; each pair calls both sides.
TEST_F(ScreenTest, CollisionPassFollowsMaskBitsAndGroups) {
    // Shared by the sprites of each case, which hold a plain pointer to it, so it must outlive the
    // screens in the loop.
    auto picture = testing::solidImage(10, 10, 5);
    struct Case {
        const char* what;
        int layerA, layerB;
        std::int32_t maskWord, maskLayer;
        std::uint8_t groupB;
        float bx;
        bool collide;
    };
    // The word at index i selects partner layers by bit: word 2 with bit 5 tests layer 2 against
    // layer 5. Pictures are 10 wide, so one at 100 covers columns 100 to 109: a neighbour at 109
    // shares a column and one at 110 does not. The last case's word is 0xFFFF0008, where bit 3
    // alone makes the pair.
    const Case cases[] = {
        {"same layer, bit i", 0, 0, 0b1, 0, 1, 105, true},
        {"layer 2 against 5", 2, 5, 1 << 5, 2, 1, 105, true},
        {"bit for another layer", 2, 5, 1 << 4, 2, 1, 105, false},
        {"no mask", 0, 0, 0, 0, 1, 105, false},
        {"groups share no bit", 0, 0, 1, 0, 2, 105, false},
        {"touching edges overlap", 0, 0, 1, 0, 1, 109, true},
        {"apart", 0, 0, 1, 0, 1, 110, false},
        {"bits above 15 are ignored", 3, 3, static_cast<std::int32_t>(0xFFFF0000u) | 1 << 3, 3, 1,
         105, true},
    };
    for (const Case& c : cases) {
        engine::Screen s;
        s.update();
        auto* a = new engine::Sprite(picture.get());
        auto* b = new engine::Sprite(picture.get());
        a->layer = c.layerA;
        b->layer = c.layerB;
        b->collisionGroup = c.groupB;
        a->setXY(100, 100);
        b->setXY(c.bx, 100);
        s.collisionMasks[static_cast<std::size_t>(c.maskLayer)] = c.maskWord;
        s.add(a);
        s.add(b);
        // This single update places both sprites and then runs the collision pass. The screen
        // still holds them, so the pointers can be read afterwards.
        s.update();
        EXPECT_EQ(a->collided, c.collide) << c.what;
        EXPECT_EQ(b->collided, c.collide) << c.what;
        EXPECT_EQ(a->collisionBits != 0, c.collide) << c.what;
        if (c.collide) {
            // Each sprite records the partner's layer, not its own: for layers 2 and 5, the first
            // gets 32 and the second gets 4.
            EXPECT_EQ(a->collisionBits, 1u << c.layerB) << c.what;
            EXPECT_EQ(b->collisionBits, 1u << c.layerA) << c.what;
        }
    }
}

TEST_F(ScreenTest, PixelPreciseCollisionComparesCoverage) {
    // Two diagonal strokes inside 16 x 16 boxes: the boxes overlap, the strokes only sometimes.
    auto diagonal = std::make_unique<engine::Image>(16, 16);
    diagonal->fill(engine::kTransparentIndex);
    for (int i = 0; i < 16; ++i) diagonal->row(i)[i] = 9;
    // The transparency scan and the masks are derived from the pixels, so both must follow the
    // drawing of the diagonal.
    diagonal->scanTransparency();
    diagonal->buildMasks();
    struct Case {
        float dx, dy;
        bool collide;
    };
    // The strokes meet only when both offsets are equal and less than 16 apart: (-13, -13) leaves
    // three shared pixels, while (5, 0) leaves none.
    const Case cases[] = {
        {0, 0, true}, {3, 3, true}, {5, 0, false}, {-9, 1, false}, {-13, -13, true}};
    for (const Case& c : cases) {
        for (bool precise : {true, false}) {
            // This sprite lives on the stack and is passed by reference. It must not be put into
            // the list, which would try to delete it.
            engine::Sprite a(diagonal.get());
            auto* b = new engine::Sprite(diagonal.get());
            a.pixelPrecise = b->pixelPrecise = precise;
            a.setXY(100, 100);
            b->setXY(100 + c.dx, 100 + c.dy);
            engine::NodeList list;  // owns b
            list.pushBack(b);
            list.collideWith(a);
            // Rectangles alone always overlap in these cases.
            EXPECT_EQ(a.collided, precise ? c.collide : true)
                << c.dx << "," << c.dy << " " << precise;
        }
    }
}

}  // namespace
}  // namespace zavelle::testing
