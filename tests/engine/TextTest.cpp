/*
 * Draws numbers and bitmap text onto the fixture's surface and reads pixels back to see where each
 * picture landed. The test pictures give every digit and glyph its own colour, so a colour found
 * in a row tells which one was drawn and where it starts. Digit spacing depends on the frame last
 * selected in a shared frame set, so the order of selecting and drawing matters. The font tests
 * cut one wide strip into glyphs and then map character codes to them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/BitmapFont.h"
#include "engine/NumberDisplay.h"

namespace zavelle::testing {
namespace {

constexpr std::uint8_t kBackground = 1;

// Left edges of the runs of `value` along row y.
std::vector<int> startsOf(const engine::Image& image, int y, std::uint8_t value) {
    std::vector<int> out;
    for (int x = 0; x < image.width; ++x)
        if (image.at(x, y) == value && (x == 0 || image.at(x - 1, y) != value)) out.push_back(x);
    return out;
}

class NumberDisplayTest : public testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Digit k is a solid block of colour 100 + k; digit 1 is 10 wide, 2, 4, 5 are 13,
        // others 12.
        for (int k = 0; k < 10; ++k) {
            const int w = k == 1 ? 10 : (k == 2 || k == 4 || k == 5) ? 13 : 12;
            // The frame set takes over the released image. The differing widths make it visible
            // which digit's width was used as the advance.
            digits.addFrame(
                testing::solidImage(w, 14, static_cast<std::uint8_t>(100 + k)).release());
        }
        surface.resize(200, 20);
        surface.fill(kBackground);
    }
    engine::FrameSet digits;
};

TEST_F(NumberDisplayTest, DigitsAlignAndPadWithTheLastSelectedAdvance) {
    struct Case {
        std::int32_t align;
        std::int32_t value;
        std::vector<int> zeroAt, sevenAt;
    };
    // Two digits at an advance of 12 make 24 pixels. Left starts at 100, right ends there and so
    // starts at 76, and centre starts half the width before it, at 88. The 7 follows 12 pixels
    // after the zero.
    const Case cases[] = {
        {engine::NumberDisplay::Left, 7, {100}, {112}},
        {engine::NumberDisplay::Right, 7, {76}, {88}},
        {engine::NumberDisplay::Centre, 7, {88}, {100}},
        {42, 7, {100}, {112}},                         // unknown alignments act as left
        {engine::NumberDisplay::Left, -5, {100}, {}},  // negative shows 0 (padded to "00")
    };
    for (const Case& c : cases) {
        surface.fill(kBackground);
        engine::NumberDisplay display(&digits);
        EXPECT_EQ(display.bucketKind, 3);
        display.set(c.value);
        display.minDigits = 2;
        display.align = c.align;
        display.setXY(100, 3);
        // Must come before draw, which takes the advance from the selected frame. Drawing selects
        // frames itself, so without this line a case would depend on the one before it.
        digits.selectFrame(9);  // 12 wide: the advance
        display.draw();
        const std::vector<int> zeros = startsOf(surface, 3, 100);
        // The two zeros shown for a negative value touch and form one run, so the first start is
        // the one that can be compared.
        EXPECT_EQ(zeros.front(), c.zeroAt.front()) << c.align << " " << c.value;
        EXPECT_EQ(startsOf(surface, 3, 107), c.sevenAt) << c.align;
        EXPECT_EQ(surface.at(0, 2), kBackground);  // top edge at pixelY
        EXPECT_EQ(surface.at(c.zeroAt.front(), 3), 100);
    }
}

TEST_F(NumberDisplayTest, AdvanceFollowsTheFrameDrawnLast) {
    engine::NumberDisplay display(&digits);
    display.set(11);
    display.setXY(0, 0);
    // The advance is 13 while digit 1 is 10 wide, which leaves a gap of three columns and so two
    // separate runs.
    digits.selectFrame(2);  // 13 wide
    display.draw();
    EXPECT_EQ(startsOf(surface, 0, 101), (std::vector<int>{0, 13}));
    surface.fill(kBackground);
    // The advance is now 10, so the two ones touch: a single run over columns 0 to 19, with
    // background from 20.
    display.draw();  // frame 1 (10 wide) was selected last
    EXPECT_EQ(startsOf(surface, 0, 101), (std::vector<int>{0}));
    EXPECT_EQ(surface.at(19, 0), 101);
    EXPECT_EQ(surface.at(20, 0), kBackground);
}

TEST_F(NumberDisplayTest, MinDigitsIsCappedAtTen) {
    engine::NumberDisplay display(&digits);
    display.minDigits = 50;
    display.setXY(0, 0);
    // The width is read once before the digits are drawn. Drawing zeros 12 wide does not change
    // the advance of 10 midway, so the last zero covers 9 * 10 = 90 to 101.
    digits.selectFrame(1);
    display.spacing = 0;
    display.draw();
    // Ten zeros 12 wide, advancing by 10 (frame 1 was selected): the last ends at 101.
    EXPECT_EQ(surface.at(101, 0), 100);
    EXPECT_EQ(surface.at(102, 0), kBackground);
}

TEST_F(NumberDisplayTest, IconsAreClampedToTheRange) {
    auto icon = testing::solidImage(5, 4, 60);
    struct Case {
        std::int32_t value;
        std::vector<int> starts;
    };
    // Icons start 8 apart, 5 for the picture and 3 for the spacing. A value of 5 is cut to three
    // icons, and negative values show none, like zero.
    for (const Case& c : {Case{5, {10, 18, 26}}, Case{2, {10, 18}}, Case{-1, {}}, Case{0, {}}}) {
        surface.fill(kBackground);
        engine::NumberDisplay display(icon.get(), 3);
        EXPECT_EQ(display.spacing, 3);
        display.set(c.value);
        display.setXY(10, 0);
        display.draw();
        EXPECT_EQ(startsOf(surface, 0, 60), c.starts) << c.value;
    }
}

TEST_F(NumberDisplayTest, WithoutTargetOrPicturesNothingIsDrawn) {
    // Without pictures the object still works as a plain counter: the value can be set and read,
    // and draw does nothing.
    engine::NumberDisplay counterOnly;
    counterOnly.set(3);
    counterOnly.draw();
    engine::NumberDisplay noTarget(&digits);
    noTarget.target = nullptr;
    noTarget.draw();
    EXPECT_EQ(startsOf(surface, 0, kBackground), (std::vector<int>{0}));
    EXPECT_EQ(counterOnly.get(), 3);
}

class BitmapFontTest : public testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A 752 x 16 strip: glyph i has colour 10 + (i % 200) and a transparent last column.
        auto strip = std::make_unique<engine::Image>(752, 16);
        // 752 columns make 94 glyphs of 8, coloured 10 to 103, so none matches the background. The
        // strip is 16 high though a cell is 14, which leaves two rows that must not end up in a
        // glyph.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 752; ++x)
                strip->row(y)[x] =
                    x % 8 == 7 ? engine::kTransparentIndex : static_cast<std::uint8_t>(10 + x / 8);
        strip->scanTransparency();
        stripSet.addFrame(strip.release());
        surface.resize(100, 40);
        surface.fill(kBackground);
    }
    engine::FrameSet stripSet;
};

TEST_F(BitmapFontTest, StripIsCutIntoGlyphsOfEightByFourteen) {
    engine::BitmapFont font;
    font.setFont(&stripSet);
    ASSERT_TRUE(font.ownsGlyphs);
    ASSERT_EQ(font.glyphs->frameCount(), 94);
    EXPECT_EQ(font.cellWidth, 8);
    EXPECT_EQ(font.cellHeight, 14);
    // This reference is good only until the next setFont, which replaces the glyph it points to.
    // Glyph 20 has the colour 10 + 20 = 30.
    const engine::Image& a = *font.glyphs->frames[20];
    EXPECT_EQ(a.at(0, 0), 30);  // columns 160..167 of the strip
    EXPECT_EQ(a.at(7, 13), engine::kTransparentIndex);
    EXPECT_TRUE(a.hasTransparency);
    font.setFont(&stripSet);  // replacing the owned set frees the old one (checked by ASan)
    EXPECT_EQ(font.glyphs->frameCount(), 94);
}

TEST_F(BitmapFontTest, CharMapSendsUnknownCodesToTheNumberSign) {
    // No font is set here: the character map is ready after construction and does not depend on
    // the glyphs.
    engine::BitmapFont font;
    struct Case {
        unsigned char code;
        int glyph;
    };
    // The codes fall into runs: 'a' is 20, so 26 letters end at 45 and 0xE5 follows at 46; 'A' is
    // 65 and 'Z' 90. The highest index, 93, is the last glyph of the strip. Unlisted codes, even
    // 0, get 11.
    for (const Case& c :
         {Case{'0', 0}, Case{':', 10}, Case{' ', 19}, Case{'a', 20}, Case{0xE5, 46}, Case{0xF6, 48},
          Case{'!', 49}, Case{']', 64}, Case{'A', 65}, Case{'Z', 90}, Case{0xD6, 93},
          Case{0xE9, 11}, Case{0, 11}, Case{'$', 11}})
        EXPECT_EQ(font.charMap[c.code], c.glyph) << int(c.code);
}

TEST_F(BitmapFontTest, DrawsCellsAndSkipsSpaces) {
    engine::BitmapFont font;
    font.setFont(&stripSet);
    font.setGridSize(4, 2);
    font.setText(0, 0, "a b");
    // Where char is signed this character is negative, so it has to be taken as unsigned to find
    // its place in the map.
    font.setText(1, 1, "\xE9");
    font.setXY(10, 5);
    font.draw();
    EXPECT_EQ(surface.at(10, 5), 30);           // 'a' at cell (0, 0)
    EXPECT_EQ(surface.at(18, 5), kBackground);  // the space
    EXPECT_EQ(surface.at(26, 5), 31);           // 'b' at cell (2, 0)
    // Cell (1, 1) starts at 10 + 8 = 18 across and 5 + 14 = 19 down. Glyph 11 has the colour 10 +
    // 11 = 21.
    EXPECT_EQ(surface.at(18, 19), 21);          // unknown code: the number sign (glyph 11)
    EXPECT_EQ(surface.at(17, 5), kBackground);  // glyph's transparent column
    EXPECT_EQ(surface.at(10, 19), kBackground);

    surface.fill(kBackground);
    font.visible = false;
    font.draw();
    engine::BitmapFont unfonted;
    // Text may be stored before a font or a grid size is set; drawing then leaves the surface as
    // it is. The rows checked below are those the visible text had used.
    unfonted.setText(0, 0, "abc");
    unfonted.draw();
    EXPECT_EQ(startsOf(surface, 5, kBackground), (std::vector<int>{0}));
    EXPECT_EQ(startsOf(surface, 19, kBackground), (std::vector<int>{0}));
}

// Blank rows are skipped whole; a character after them, and far along a long row, still shows.
TEST_F(BitmapFontTest, DrawsACellBetweenBlankRowsOfALongGrid) {
    engine::BitmapFont font;
    font.setFont(&stripSet);
    font.setGridSize(300, 3);
    font.setText(290, 1, "a");
    // Moves the grid far to the left so that cell 290 lands at column 20. The cells before it lie
    // outside the surface and must be clipped without ending the row early.
    font.setXY(-290 * 8 + 20, 0);
    font.draw();
    EXPECT_EQ(surface.at(20, 14), 30);
    EXPECT_EQ(startsOf(surface, 0, kBackground), (std::vector<int>{0}));
    EXPECT_EQ(startsOf(surface, 28, kBackground), (std::vector<int>{0}));
    font.clearText();
    // The surface keeps what was drawn before, so it has to be wiped for the empty grid to show.
    surface.fill(kBackground);
    font.draw();
    EXPECT_EQ(surface.at(20, 14), kBackground);
}

TEST_F(BitmapFontTest, RecolourKeepsTransparency) {
    engine::BitmapFont font;
    font.recolour(5);  // no glyphs yet: nothing
    // The font must be set before recolouring, because the colour is written into the glyphs cut
    // at that moment. They are copies, which is why the strip keeps its own colours.
    font.setFont(&stripSet);
    font.recolour(77);
    const engine::Image& g = *font.glyphs->frames[3];
    EXPECT_EQ(g.at(0, 0), 77);
    EXPECT_EQ(g.at(7, 0), engine::kTransparentIndex);
    EXPECT_EQ(stripSet.frames[0]->at(0, 0), 10);  // the strip itself is untouched
}

}  // namespace
}  // namespace zavelle::testing
