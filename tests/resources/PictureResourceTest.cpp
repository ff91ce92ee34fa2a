// Checks the committed pictures as the build embeds them: every container decodes to
// exactly its end with the frame counts and sizes the game places by; backgrounds are
// opaque; the meters' bars sit where the rules erase them; the palette carriers share
// the standard system colours; the font reads the same under every palette; the icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/ByteReader.h"
#include "engine/Image.h"
#include "engine/Palette.h"
#include "platform/embedded/EmbeddedResources.h"

namespace zavelle::testing {
namespace {

using platform::ResourceBlob;
using platform::ResourceType;

constexpr std::uint8_t kTransparent = 253;

struct Decoded {
    bool found = false;
    int declaredCount = -1;
    std::vector<std::unique_ptr<engine::Image>> frames;
    std::uint32_t endPos = 0;  // reader position after the last frame
    std::uint32_t size = 0;
};

// Decodes an embedded container frame by frame, remembering where the reader stopped.
Decoded decode(int id) {
    Decoded out;
    platform::embedded::EmbeddedResources resources;
    ResourceBlob blob;
    if (!resources.find(ResourceType::RCDATA, id, blob)) return out;
    out.found = true;
    out.size = static_cast<std::uint32_t>(blob.size);
    engine::ByteReader reader;
    if (!reader.borrow(blob.data, blob.size)) return out;
    out.declaredCount = reader.readU16BE();
    for (int i = 0; i < out.declaredCount; ++i) {
        auto image = std::make_unique<engine::Image>();
        if (!image->decodeFrame(reader)) break;
        out.frames.push_back(std::move(image));
    }
    out.endPos = reader.readPos;
    return out;
}

int countIndex(const engine::Image& image, std::uint8_t index) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) n += image.at(x, y) == index;
    return n;
}

struct Size {
    int width, height;
};

struct ContainerCase {
    int id;
    int frames;
    std::vector<Size> exact;  // per frame, when the game needs exact sizes
    Size minSize, maxSize;    // otherwise every frame within these
};

const std::vector<ContainerCase> kContainers = {
    {246, 1, {{752, 14}}, {}, {}},
    {249, 2, {{440, 330}, {25, 35}}, {}, {}},
    {388, 1, {{440, 330}}, {}, {}},
    {392, 10, {{12, 14}, {10, 14}, {13, 14}, {12, 14}, {13, 14}, {13, 14}, {12, 14}, {12, 14}, {12, 14}, {12, 14}},
     {}, {}},
    {397, 9, {}, {31, 60}, {53, 69}},
    {398, 14, {}, {23, 73}, {50, 76}},
    {399, 6, {}, {20, 7}, {59, 47}},
    {401, 1, {{393, 72}}, {}, {}},
    {410, 4, {{440, 330}, {440, 85}, {440, 86}, {440, 85}}, {}, {}},
};

TEST(PictureResources, ContainersDecodeToTheirEndWithTheGamesFrameSizes) {
    for (const ContainerCase& c : kContainers) {
        SCOPED_TRACE("container " + std::to_string(c.id));
        const Decoded d = decode(c.id);
        ASSERT_TRUE(d.found);
        EXPECT_EQ(d.declaredCount, c.frames);
        ASSERT_EQ(static_cast<int>(d.frames.size()), c.frames);
        EXPECT_EQ(d.endPos, d.size) << "bytes left after the last frame";
        for (int i = 0; i < c.frames; ++i) {
            const engine::Image& f = *d.frames[static_cast<std::size_t>(i)];
            SCOPED_TRACE("frame " + std::to_string(i));
            if (!c.exact.empty()) {
                EXPECT_EQ(f.width, c.exact[static_cast<std::size_t>(i)].width);
                EXPECT_EQ(f.height, c.exact[static_cast<std::size_t>(i)].height);
            } else {
                EXPECT_GE(f.width, c.minSize.width);
                EXPECT_LE(f.width, c.maxSize.width);
                EXPECT_GE(f.height, c.minSize.height);
                EXPECT_LE(f.height, c.maxSize.height);
            }
            // Nothing is an empty picture.
            EXPECT_LT(countIndex(f, kTransparent), f.width * f.height);
        }
    }
}

TEST(PictureResources, BackgroundsAreOpaqueAndSpritesAreCutOut) {
    struct Case {
        int id, frame;
        bool opaque;
    };
    const Case cases[] = {{388, 0, true}, {249, 0, true}, {410, 0, true}, {249, 1, false},
                          {401, 0, false}, {397, 0, false}, {398, 5, false}, {398, 12, false},
                          {399, 0, false}, {410, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " frame " + std::to_string(c.frame));
        const Decoded d = decode(c.id);
        ASSERT_GT(d.frames.size(), static_cast<std::size_t>(c.frame));
        const engine::Image& f = *d.frames[static_cast<std::size_t>(c.frame)];
        EXPECT_EQ(f.hasTransparency, !c.opaque);
        if (!c.opaque) {
            EXPECT_EQ(f.at(0, 0), kTransparent) << "a sprite's corner shows through";
        }
    }
}

// The rules erase a meter's bar from the left with index 253, starting at (2, 2): the
// meters must have exactly the bar's size plus a two-pixel frame, fully drawn.
TEST(PictureResources, MeterBarsFillTheirRectangleInsideADrawnFrame) {
    struct Case {
        int frame, barWidth, barHeight;
    };
    const Decoded d = decode(399);
    ASSERT_EQ(d.frames.size(), 6u);
    for (const Case c : {Case{4, 55, 4}, Case{5, 36, 3}}) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        const engine::Image& f = *d.frames[static_cast<std::size_t>(c.frame)];
        ASSERT_EQ(f.width, c.barWidth + 4);
        ASSERT_EQ(f.height, c.barHeight + 4);
        int holes = 0;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x) holes += f.at(x, y) == kTransparent;
        EXPECT_EQ(holes, 0);
        // The bar differs from the frame's inner ring, so the erased part reads as empty.
        EXPECT_NE(f.at(2, 3), f.at(1, 3));
        EXPECT_NE(f.at(c.barWidth + 1, 3), f.at(c.barWidth + 2, 3));
    }
}

TEST(PictureResources, FontStripHasInkInEveryGlyphButTheSpace) {
    const Decoded d = decode(246);
    ASSERT_EQ(d.frames.size(), 1u);
    const engine::Image& strip = *d.frames[0];
    ASSERT_EQ(strip.width, 94 * 8);
    for (int g = 0; g < 94; ++g) {
        int ink = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 8; ++x) ink += strip.at(g * 8 + x, y) != kTransparent;
        if (g == 19) {
            EXPECT_EQ(ink, 0) << "glyph 19 is the space";
        } else {
            EXPECT_GT(ink, 0) << "glyph " << g;
        }
    }
}

// The font is drawn on the play and the interlude screens: it uses the shared system
// entries only, so it looks the same under both palettes.
TEST(PictureResources, FontUsesOnlyTheSharedEntries) {
    const Decoded d = decode(246);
    ASSERT_EQ(d.frames.size(), 1u);
    const engine::Image& strip = *d.frames[0];
    for (int y = 0; y < strip.height; ++y)
        for (int x = 0; x < strip.width; ++x) {
            const int v = strip.at(x, y);
            ASSERT_TRUE(v < 10 || v >= 246) << "pixel (" << x << ", " << y << ") uses entry " << v;
        }
}

constexpr std::array<std::array<int, 3>, 20> kSystemColours = {{
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
}};

int systemIndex(int k) { return k < 10 ? k : 236 + k; }

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}

TEST(PictureResources, PaletteCarriersAreOnePixelBitmapsWithTheStandardEntries) {
    platform::embedded::EmbeddedResources resources;
    for (int id : {389, 390, 391}) {
        SCOPED_TRACE("bitmap " + std::to_string(id));
        ResourceBlob blob;
        ASSERT_TRUE(resources.find(ResourceType::BITMAP, id, blob));
        ASSERT_GE(blob.size, 14u + 40u + 1024u + 4u);
        const std::uint8_t* b = blob.data;
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(le32(b + 2), blob.size);
        EXPECT_EQ(le32(b + 14), 40u);                     // BITMAPINFOHEADER
        EXPECT_EQ(le32(b + 18), 1u);                      // width
        EXPECT_EQ(le32(b + 22), 1u);                      // height
        EXPECT_EQ(b[28] | b[29] << 8, 8);                 // bits per pixel
        EXPECT_EQ(le32(b + 30), 0u);                      // uncompressed
        EXPECT_EQ(le32(b + 46), 256u);                    // colours used: the full table
        EXPECT_EQ(le32(b + 10), 14u + 40u + 1024u);       // pixels right after the table
        engine::Palette palette;
        ASSERT_TRUE(palette.loadFromBitmapBytes(blob.data, blob.size));
        for (int k = 0; k < 20; ++k) {
            const engine::PaletteEntry& e =
                palette.entries[static_cast<std::size_t>(systemIndex(k))];
            EXPECT_EQ(e.red, kSystemColours[static_cast<std::size_t>(k)][0]) << "entry " << systemIndex(k);
            EXPECT_EQ(e.green, kSystemColours[static_cast<std::size_t>(k)][1]) << "entry " << systemIndex(k);
            EXPECT_EQ(e.blue, kSystemColours[static_cast<std::size_t>(k)][2]) << "entry " << systemIndex(k);
        }
        // No free entry repeats the transparent magenta, so no drawn colour can mean it.
        for (int i = 10; i < 246; ++i) {
            const engine::PaletteEntry& e = palette.entries[static_cast<std::size_t>(i)];
            EXPECT_FALSE(e.red == 255 && e.green == 0 && e.blue == 255) << "entry " << i;
        }
    }
}

std::string resourceDir() {
    const std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/")) + "/resources";
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PictureResources, IconHoldsSmallAndLargeImages) {
    const std::vector<std::uint8_t> ico = readFile(resourceDir() + "/341.ico");
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(ico[0] | ico[1] << 8, 0);  // reserved
    EXPECT_EQ(ico[2] | ico[3] << 8, 1);  // icon
    const int count = ico[4] | ico[5] << 8;
    ASSERT_GE(count, 2);
    ASSERT_GE(ico.size(), 6u + 16u * static_cast<std::size_t>(count));
    std::vector<int> sizes;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* e = ico.data() + 6 + 16 * i;
        const std::uint32_t bytes = le32(e + 8), offset = le32(e + 12);
        ASSERT_LE(std::uint64_t{offset} + bytes, ico.size()) << "image " << i << " runs past the file";
        const std::uint8_t* png = ico.data() + offset;
        const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        EXPECT_TRUE(std::equal(signature, signature + 8, png)) << "image " << i;
        // The PNG's own size agrees with the directory entry.
        const int w = static_cast<int>(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19]);
        EXPECT_EQ(w, e[0] == 0 ? 256 : e[0]);
        sizes.push_back(w);
    }
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), 16), sizes.end());
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), 32), sizes.end());
    const std::vector<std::uint8_t> png = readFile(resourceDir() + "/341.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png[1], 'P');
}

}  // namespace
}  // namespace zavelle::testing
