// The containers and palette carriers built into the program satisfy the loaders exactly.
#include <gtest/gtest.h>

#include "engine/ByteReader.h"
#include "engine/FrameSet.h"
#include "engine/Palette.h"
#include "platform/Services.h"
#include "platform/embedded/EmbeddedResources.h"

namespace zavelle::testing {
namespace {

class BuiltInResourcesTest : public ::testing::Test {
  protected:
    // Runs before each test body. The loads below pass only an id, so the place they read from has
    // to be set first.
    void SetUp() override { services_->resources = &embedded_; }

  private:
    platform::ServicesScope services_;
    platform::embedded::EmbeddedResources embedded_;
};

// Both ends are allowed; equal ends demand one exact size.
struct Range {
    int low, high;
};

TEST_F(BuiltInResourcesTest, ContainersDecodeToExactlyTheirEnd) {
    struct Case {
        int id;
        int frames;
        Range width, height;
    };
    const Case cases[] = {
        {246, 1, {752, 752}, {14, 14}},   {249, 2, {25, 440}, {35, 330}},
        {388, 1, {440, 440}, {330, 330}}, {392, 10, {10, 13}, {14, 14}},
        {397, 9, {31, 53}, {60, 69}},     {398, 14, {23, 50}, {73, 76}},
        {399, 6, {20, 59}, {7, 47}},      {401, 1, {393, 393}, {72, 72}},
        {410, 4, {440, 440}, {85, 330}},
    };
    for (const Case& c : cases) {
        // A new reader and frame set for each container, so no position or frame carries over from
        // the one before.
        engine::ByteReader reader;
        // A container that doesn't load ends the test, while the EXPECT checks below let the
        // remaining containers run.
        ASSERT_TRUE(reader.load(c.id)) << c.id;
        EXPECT_TRUE(reader.borrowed) << c.id;
        engine::FrameSet set;
        set.decodeContainer(reader);
        EXPECT_EQ(set.frameCount(), c.frames) << c.id;
        // Equality catches both a decoder that stops short and one that reads too far.
        EXPECT_EQ(reader.readPos, reader.dataSize) << c.id << ": bytes left after the last frame";
        for (const auto& f : set.frames) {
            EXPECT_GE(f->width, c.width.low) << c.id;
            EXPECT_LE(f->width, c.width.high) << c.id;
            EXPECT_GE(f->height, c.height.low) << c.id;
            EXPECT_LE(f->height, c.height.high) << c.id;
        }
    }
    engine::FrameSet scenes;
    ASSERT_TRUE(scenes.loadFrameSet(249));
    // Guards the two indexed frames below. The table's ranges for 249 would also accept the frames
    // swapped; these checks fix which is which.
    ASSERT_EQ(scenes.frameCount(), 2);
    EXPECT_EQ(scenes.frames[0]->width, 440);
    EXPECT_FALSE(scenes.frames[0]->hasTransparency);  // backgrounds take the plain copy
    EXPECT_EQ(scenes.frames[1]->width, 25);
    EXPECT_EQ(scenes.frames[1]->height, 35);
    engine::FrameSet stage;
    ASSERT_TRUE(stage.loadFrameSet(410));
    // Pins the order of the heights, which the range 85 to 330 in the table can't show.
    const int heights[] = {330, 85, 86, 85};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stage.frames[static_cast<std::size_t>(i)]->height, heights[i]);
}

TEST_F(BuiltInResourcesTest, PaletteCarriersShareTheSystemColours) {
    engine::Palette palettes[3];
    // Loads bitmaps 389, 390 and 391; a failure reports the id.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(palettes[i].loadFromBitmap(389 + i)) << 389 + i;
    const engine::PaletteEntry& magenta = palettes[1].entries[253];
    EXPECT_EQ(magenta.red, 255);
    EXPECT_EQ(magenta.green, 0);
    EXPECT_EQ(magenta.blue, 255);
    EXPECT_EQ(palettes[1].entries[0].red, 0);
    EXPECT_EQ(palettes[1].entries[0].green, 0);
    EXPECT_EQ(palettes[1].entries[0].blue, 0);
    // Palette 1 is the reference, so its own round is trivially equal. Entries 0 and 253 had their
    // values checked above; 9, 246 and 255 only have to agree between the three.
    for (int p = 0; p < 3; ++p)
        for (std::size_t i : {0u, 9u, 246u, 253u, 255u}) {
            EXPECT_EQ(palettes[p].entries[i].red, palettes[1].entries[i].red) << p << " " << i;
            EXPECT_EQ(palettes[p].entries[i].green, palettes[1].entries[i].green) << p << " " << i;
            EXPECT_EQ(palettes[p].entries[i].blue, palettes[1].entries[i].blue) << p << " " << i;
        }
}

}  // namespace
}  // namespace zavelle::testing
