/*
 * Checks how pictures are copied onto a surface and how the nodes that show them choose position,
 * frame and visibility. The copy tests draw onto a surface filled with one background value and
 * compare what changed, either with a list of expected pixels or between a picture that has a run
 * table and an equal one that has none. The node and sprite tests build on the engine fixture,
 * where a surface is installed before the nodes are created, and then step the nodes by hand
 * through draw(), animate() and move().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/HotspotImageNode.h"
#include "engine/PictureNode.h"
#include "engine/Sprite.h"

namespace zavelle::testing {
namespace {

// A source pixel of this value would look like an untouched one to written(), so pictures whose
// drawing is checked use other values.
constexpr std::uint8_t kBackground = 1;

// Where `dst` differs from the background: "x,y=v" entries, row by row.
std::vector<std::string> written(const engine::Image& dst) {
    // The scan stops at the width, so bytes in the stride padding do not show up here; tests that
    // care about the padding look at the raw memory.
    std::vector<std::string> out;
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x)
            if (dst.at(x, y) != kBackground)
                out.push_back(std::to_string(x) + "," + std::to_string(y) + "=" +
                              std::to_string(dst.at(x, y)));
    return out;
}

// The same picture with and without a run table must draw the same, at every placement.
TEST(Blit, FastAndPerPixelPathsAgreeEverywhere) {
    const int T = engine::kTransparentIndex;
    // Row 0 begins transparent and ends opaque, row 1 is wholly opaque, row 2 wholly transparent,
    // and row 3 begins opaque, ends transparent and has a lone 7 near its end.
    const std::initializer_list<int> pixels = {T, T, 2, 3, 3, T, T, T, T, 4, 4, 4,  //
                                               5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,  //
                                               T, T, T, T, T, T, T, T, T, T, T, T,  //
                                               6, 6, T, T, T, T, T, T, T, T, 7, T};
    auto withSpans = testing::makeImage(12, 4, pixels);
    // The run table is the sole difference between the two pictures, so it alone decides which
    // drawing path is taken.
    withSpans->buildSpans();
    ASSERT_TRUE(withSpans->hasSpans());
    auto perPixel = testing::makeImage(12, 4, pixels);
    // The ranges go one step past the last overlap on each side. For the 12 x 4 picture on the 20
    // x 8 surface, x = -12 and x = 20 already miss, as do y = -4 and y = 8.
    for (int y = -5; y <= 9; ++y)
        for (int x = -13; x <= 21; ++x) {
            engine::Image a(20, 8), b(20, 8);
            a.fill(kBackground);
            b.fill(kBackground);
            a.blit(*withSpans, x, y);
            b.blit(*perPixel, x, y);
            ASSERT_EQ(written(a), written(b)) << x << "," << y;
            // Transparent pixels leave the background visible.
            for (const std::string& w : written(a)) ASSERT_EQ(w.find("=253"), std::string::npos);
        }
}

// A picture of runs 1 to 9 pixels long, with a wholly transparent and a wholly opaque row,
// rows that begin or end opaque, and lone pixels; it keeps a run table.
std::unique_ptr<engine::Image> runsPicture(int w, int h) {
    auto image = std::make_unique<engine::Image>(w, h);
    // The seed is fixed, so two calls with the same size give the same picture. The tests rely on
    // this to get one copy with a run table and one without.
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y) {
        // Apart from row 3, odd rows begin opaque and even rows begin transparent.
        bool opaque = y % 2 == 1;
        for (int x = 0; x < w;) {
            // Unsigned arithmetic wraps, which the generator needs. The top four bits give 0 to 15
            // and % 9 makes that 0 to 8, so runs outside rows 3 and 4 are 1 to 9 pixels long, cut
            // short at the right edge.
            state = state * 1664525u + 1013904223u;
            const int n = y == 3 || y == 4 ? w : 1 + static_cast<int>(state >> 28) % 9;
            for (int i = 0; i < n && x < w; ++i, ++x)
                image->row(y)[x] = y == 3 || !opaque
                                       ? engine::kTransparentIndex
                                       : static_cast<std::uint8_t>(10 + (x + y) % 200);
            opaque = !opaque || y == 4;
        }
    }
    // The pixels were written straight through row(), so the picture's transparency is worked out
    // from them once they are complete.
    image->scanTransparency();
    return image;
}

// Cut at each edge, at the corners, down to one row or column, and at both sides at once:
// drawn through the run table and pixel by pixel, the same pixels; the stride padding of the
// destination is never touched.
TEST(Blit, ClippedRunsDrawLikeThePerPixelPath) {
    struct Case {
        const char* what;
        int w, h, x, y;
    };
    // The destination is 24 x 16. A picture 18 wide at x = -17 leaves just its column 17, at x =
    // 0, and one at x = 23 leaves just its column 0. A picture 40 wide at x = -8 reaches from -8
    // to 31 and is cut on both sides.
    const Case cases[] = {
        {"inside", 18, 12, 3, 2},
        {"left", 18, 12, -5, 2},
        {"right", 18, 12, 11, 2},
        {"top", 18, 12, 3, -4},
        {"bottom", 18, 12, 3, 9},
        {"top left", 18, 12, -5, -4},
        {"top right", 18, 12, 11, -4},
        {"bottom left", 18, 12, -5, 9},
        {"bottom right", 18, 12, 11, 9},
        {"one column at the left", 18, 12, -17, 2},
        {"one column at the right", 18, 12, 23, 2},
        {"one row at the top", 18, 12, 3, -11},
        {"one row at the bottom", 18, 12, 3, 15},
        {"both sides", 40, 6, -8, 5},
        {"both sides and the top", 40, 6, -9, -3},
        {"all four edges", 40, 30, -7, -6},
    };
    // The stride leaves 4 padding bytes after the 24 pixels of a row.
    constexpr int kWidth = 24, kHeight = 16, kStride = 28;
    for (const Case& c : cases) {
        auto withSpans = runsPicture(c.w, c.h);
        withSpans->buildSpans();
        ASSERT_TRUE(withSpans->hasSpans()) << c.what;
        auto perPixel = runsPicture(c.w, c.h);
        std::vector<std::uint8_t> a(kStride * kHeight, kBackground), b = a;
        engine::Image dstA, dstB;
        // The images draw into the vectors' memory, so the vectors are declared first and outlive
        // them, and comparing the vectors compares the padding as well.
        dstA.adoptPixels(a.data(), kWidth, kHeight, kStride);
        dstB.adoptPixels(b.data(), kWidth, kHeight, kStride);
        dstA.blit(*withSpans, c.x, c.y);
        dstB.blit(*perPixel, c.x, c.y);
        EXPECT_EQ(a, b) << c.what;
        // Two empty results would also be equal, so something must have been drawn.
        EXPECT_NE(written(dstA), std::vector<std::string>{}) << c.what;
        // Both paths could spill into the padding in the same way and still agree, so the padding
        // is checked by itself.
        for (int y = 0; y < kHeight; ++y)
            for (int x = kWidth; x < kStride; ++x)
                ASSERT_EQ(a[y * kStride + x], kBackground) << c.what;
    }
}

TEST(Blit, ClippingCases) {
    const int T = engine::kTransparentIndex;
    struct Case {
        const char* what;
        int x, y;
        std::vector<std::string> expected;
    };
    // 3 x 2 source: row 0 = 2 T 4, row 1 = 5 6 7.
    auto src = testing::makeImage(3, 2, {2, T, 4, 5, 6, 7});
    src->buildSpans();
    // At x = -1 the source column 0 is cut. In row 0 the transparent pixel falls on x = 0 and
    // leaves the background, and the 4 lands on x = 1; in row 1 the 6 and 7 land on x = 0 and 1.
    // The placements without output touch the surface from outside or lie far off, where the
    // clipping sums come near the 32-bit limits.
    const Case cases[] = {
        {"inside", 1, 1, {"1,1=2", "3,1=4", "1,2=5", "2,2=6", "3,2=7"}},
        {"left edge cut", -1, 0, {"1,0=4", "0,1=6", "1,1=7"}},
        {"right edge cut", 3, 0, {"3,0=2", "3,1=5"}},
        {"top edge cut", 0, -1, {"0,0=5", "1,0=6", "2,0=7"}},
        {"bottom edge cut", 0, 3, {"0,3=2", "2,3=4"}},
        {"at x = width", 4, 0, {}},
        {"at x = -width", -3, 0, {}},
        {"above by its height + 1", 0, -3, {}},
        {"at y = height", 0, 4, {}},
        {"far away", 2000000000, -2000000000, {}},
    };
    for (const Case& c : cases) {
        engine::Image dst(4, 4);
        dst.fill(kBackground);
        dst.blit(*src, c.x, c.y);
        EXPECT_EQ(written(dst), c.expected) << c.what;
    }
}

TEST(Blit, TenByTenAtMinusThreeWritesColumnsThreeToNine) {
    // The columns in the test name are those of the source: column 3 lands on x = 0 and column 9
    // on x = 6, hence 103 + x for x below 7. The single 253 at the corner gives the picture some
    // transparency but is itself cut off.
    auto src = std::make_unique<engine::Image>(10, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            src->row(y)[x] = static_cast<std::uint8_t>(x == 0 && y == 0 ? 253 : 100 + x);
    src->scanTransparency();
    src->buildSpans();
    engine::Image dst(20, 10);
    dst.fill(kBackground);
    dst.blit(*src, -3, 0);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(dst.at(x, 5), x < 7 ? 103 + x : kBackground) << x;
}

TEST(Blit, OpaquePictureIsCopiedWithTransparentIndexAbsent) {
    // No 253 anywhere: plain copy, every pixel written.
    auto background = testing::solidImage(440, 330, 9);
    ASSERT_FALSE(background->hasTransparency);
    engine::Image surface(440, 330);
    surface.fill(kBackground);
    surface.blit(*background, 0, 0);
    EXPECT_TRUE(written(surface).size() == 440u * 330u);
    // copyOpaque writes 253 pixels too.
    auto holey = testing::makeImage(2, 1, {253, 3});
    engine::Image small(2, 1);
    small.fill(kBackground);
    small.copyOpaque(*holey, 0, 0);
    EXPECT_EQ(written(small), (std::vector<std::string>{"0,0=253", "1,0=3"}));
}

TEST(Blit, RespectsStridesOfAdoptedMemory) {
    std::vector<std::uint8_t> memory(6 * 3, kBackground);
    engine::Image dst;
    // Width 4 with stride 6: the 5 x 5 source at (1, 1) is cut to columns 1 to 3 and rows 1 to 2.
    dst.adoptPixels(memory.data(), 4, 3, 6);
    auto src = testing::solidImage(5, 5, 8);
    dst.blit(*src, 1, 1);
    const std::vector<std::uint8_t> expected = {1, 1, 1, 1, 1, 1,  //
                                                1, 8, 8, 8, 1, 1,  // columns 4, 5 are padding
                                                1, 8, 8, 8, 1, 1};
    EXPECT_EQ(memory, expected);
}

class NodeDrawingTest : public testing::EngineTest {};

TEST_F(NodeDrawingTest, NodesPlaceByCornerOrByHotspot) {
    auto picture = testing::solidImage(25, 35, 7);
    // This local surface hides the fixture's 40 x 30 one. It is installed before the nodes are
    // built so that they draw on it, and the fixture's TearDown() clears the pointer after the
    // test body ends.
    engine::Image surface(440, 330);
    engine::setEngineSurface(&surface);
    surface.fill(kBackground);
    engine::HotspotImageNode hotspot(picture.get());
    EXPECT_EQ(hotspot.pixelX, 100);
    EXPECT_EQ(hotspot.pixelZ, 100);
    hotspot.draw();
    // The node stands at 100, 100 and the hotspot of a 25 x 35 picture is 12, 17, halves rounded
    // down. The corner is therefore at 88, 83 and the last pixel at 112, 117.
    EXPECT_EQ(surface.at(88, 83), 7);
    EXPECT_EQ(surface.at(87, 83), kBackground);
    EXPECT_EQ(surface.at(88, 82), kBackground);
    EXPECT_EQ(surface.at(112, 117), 7);

    surface.fill(kBackground);
    engine::PictureNode corner(picture.get());
    EXPECT_EQ(corner.bucketKind, 2);
    EXPECT_EQ(corner.pixelZ, 200);
    corner.draw();
    EXPECT_EQ(surface.at(0, 0), 7);
    EXPECT_EQ(surface.at(25, 0), kBackground);
}

TEST_F(NodeDrawingTest, HiddenOrExpiredHotspotNodeIsNotDrawnButStillAges) {
    auto picture = testing::solidImage(3, 3, 7);
    surface.fill(kBackground);
    engine::HotspotImageNode node(picture.get());
    node.setXY(10, 10);
    node.visible = false;
    node.draw();
    node.checkExpiry();
    EXPECT_EQ(node.age, 1u);
    // Now just the expired flag holds the drawing back. One check after both attempts is enough,
    // since the surface is not refilled in between.
    node.visible = true;
    node.expired = true;
    node.draw();
    EXPECT_TRUE(written(surface).empty());
    node.expired = false;
    node.draw();
    EXPECT_EQ(written(surface).size(), 9u);
}

TEST_F(NodeDrawingTest, ShowFrameFromASetAndFrameZeroOutsideIt) {
    engine::FrameSet set;
    set.addFrame(testing::solidImage(4, 4, 1).release());
    set.addFrame(testing::solidImage(6, 8, 2).release());
    engine::HotspotImageNode node(&set);
    EXPECT_EQ(node.image, set.frames[0].get());
    // Cleared by hand so that the later check proves showFrame() sets it.
    node.boundsDirty = false;
    node.showFrame(1);
    EXPECT_EQ(node.image, set.frames[1].get());
    EXPECT_EQ(node.hotspotX, 3);
    EXPECT_EQ(node.hotspotY, 4);
    EXPECT_TRUE(node.boundsDirty);
    // The set has frames 0 and 1, so 7 falls back to frame 0.
    node.showFrame(7);
    EXPECT_EQ(node.image, set.frames[0].get());
    engine::HotspotImageNode lone(set.frames[1].get());
    lone.showFrame(0);  // no frame set: nothing changes
    EXPECT_EQ(lone.image, set.frames[1].get());
}

// Frame i is a 2 x 2 picture filled with the value i, so shown() can tell from one pixel which
// picture the sprite really displays, separately from its frame number.
class SpriteTest : public testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        for (int i = 0; i < 12; ++i)
            frames.addFrame(testing::solidImage(2, 2, static_cast<std::uint8_t>(i)).release());
    }
    int shown(const engine::Sprite& s) { return s.image->at(0, 0); }
    engine::FrameSet frames;
};

TEST_F(SpriteTest, ConstructionDefaults) {
    engine::Sprite s(&frames);
    EXPECT_EQ(s.bucketKind, 1);
    EXPECT_EQ(s.collisionGroup, 1);
    EXPECT_EQ(s.rangeFirst, 0);
    EXPECT_EQ(s.rangeLast, 11);
    EXPECT_EQ(shown(s), 0);
    EXPECT_FALSE(s.animating);
    engine::Sprite single(frames.frames[3].get());
    EXPECT_EQ(single.rangeLast, 0);
}

TEST_F(SpriteTest, FrameRangeCarriesThePhaseWhenItFits) {
    engine::Sprite s(&frames);
    s.setFrameRange(0, 5);
    s.setAnimating(true);
    for (int i = 0; i < 4; ++i) s.animate();
    ASSERT_EQ(s.frame, 4);
    // The sprite is 4 frames into the old range, and 6 + 4 = 10 still fits the new one. In the
    // range 6 to 6 that follows, an offset of 4 does not fit, so the sprite goes back to the first
    // frame.
    s.setFrameRange(6, 11);
    EXPECT_EQ(s.frame, 10);
    EXPECT_EQ(shown(s), 10);
    s.setFrameRange(6, 6);
    EXPECT_EQ(s.frame, 6);
    EXPECT_EQ(shown(s), 6);
    // Frame 9 lies outside the range on purpose: if the repeated call did any work, it would not
    // survive.
    s.frame = 9;  // same range again: nothing happens
    s.setFrameRange(6, 6);
    EXPECT_EQ(s.frame, 9);
}

TEST_F(SpriteTest, AnimationWrapsWithinTheRangeAndHonoursTheDelay) {
    struct Case {
        int delay;
        std::vector<int> expected;
    };
    // A frame stays for delay + 1 calls. With delay 0 the first call already moves from 2 to 3;
    // with delay 1 the frame changes on calls 2, 4 and 6.
    for (const Case& c : {Case{0, {3, 4, 2, 3, 4, 2}}, Case{1, {2, 3, 3, 4, 4, 2}}}) {
        engine::Sprite s(&frames);
        s.setFrameRange(2, 4);
        s.setAnimating(true);
        s.frameDelay = c.delay;
        std::vector<int> seen;
        for (int i = 0; i < 6; ++i) {
            s.animate();
            seen.push_back(shown(s));
        }
        EXPECT_EQ(seen, c.expected) << "delay " << c.delay;
    }
}

TEST_F(SpriteTest, BlinkingAndMove) {
    engine::Sprite s(&frames);
    s.setBlinking(true);
    std::vector<bool> seen;
    for (int i = 0; i < 4; ++i) {
        s.animate();
        seen.push_back(s.visible);
    }
    EXPECT_EQ(seen, (std::vector<bool>{false, true, false, true}));
    // Visibility now flips on every second call. The sprite is visible here, so it stays so for
    // one call, is hidden for two, and returns on the fourth.
    s.setBlinkTimes(2);
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        s.animate();
        seen.push_back(s.visible);
    }
    EXPECT_EQ(seen, (std::vector<bool>{true, false, false, true}));
    // The fifth call keeps it visible and the sixth hides it, so that switching blinking off has a
    // hidden sprite to bring back.
    s.animate();
    s.animate();
    ASSERT_FALSE(s.visible);
    s.setBlinking(false);
    EXPECT_TRUE(s.visible);

    // The fraction has to survive between moves: x goes 100, 101.5, 103. Adding to the truncated
    // 101 instead would end at 102.
    s.velocity[0] = 1.5f;
    s.velocity[2] = -1;
    s.move();
    s.move();
    EXPECT_EQ(s.pixelX, 103);
    EXPECT_EQ(s.pixelZ, 98);
}

// Fresh picture memory is zeroed, so a frame shown before anything is drawn on it is the
// same on every run.
TEST(ImageMemory, NewAndResizedPicturesStartZeroed) {
    engine::Image image(33, 17);
    // A nonzero fill makes leftover bytes visible if resize() to the same size skipped the
    // clearing.
    image.fill(9);
    image.resize(33, 17);  // the allocator hands back the same block
    for (std::int32_t i = 0; i < image.width * image.height; ++i)
        ASSERT_EQ(image.pixels[i], 0) << "pixel " << i;
}

}  // namespace
}  // namespace zavelle::testing
