// The pictures of an icon file, as the window backends take them out.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/Resources.h"
#include "platform/common/IconDirectory.h"
#include "platform/embedded/EmbeddedResources.h"

namespace zavelle::testing {
namespace {

using platform::common::IconPicture;
using platform::common::iconPictures;
using platform::common::nearestIcon;

void put16(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
    f[at] = v & 0xff;
    f[at + 1] = (v >> 8) & 0xff;
}
void put32(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = (v >> (8 * i)) & 0xff;
}

// An icon file of entries (width, bytes, offset); the data after the directory is zeros but
// for a PNG signature where `png` says.
std::vector<std::uint8_t> iconFile(const std::vector<std::array<std::uint32_t, 3>>& entries,
                                   std::size_t size, std::size_t pngAt = 0) {
    std::vector<std::uint8_t> f(size, 0);
    put16(f, 2, 1);
    put16(f, 4, static_cast<std::uint32_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t e = 6 + 16 * i;
        if (e + 16 > f.size()) break;
        f[e] = static_cast<std::uint8_t>(entries[i][0]);
        f[e + 1] = static_cast<std::uint8_t>(entries[i][0]);
        put32(f, e + 8, entries[i][1]);
        put32(f, e + 12, entries[i][2]);
    }
    if (pngAt) std::memcpy(f.data() + pngAt, "\x89PNG", 4);
    return f;
}

TEST(IconDirectory, ReadsTheEntriesThatLieInsideTheFile) {
    // 16 px at 54 (a bitmap), 32 px at 100 (a PNG), 0 = 256 px at 200, one past the end,
    // one too short.
    const std::vector<std::uint8_t> f = iconFile(
        {{16, 40, 86}, {32, 40, 126}, {0, 30, 166}, {48, 40, 190}, {24, 7, 150}}, 200, 126);
    const std::vector<IconPicture> pictures = iconPictures(f.data(), f.size());
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0].width, 16);
    EXPECT_FALSE(pictures[0].png);
    EXPECT_EQ(pictures[1].width, 32);
    EXPECT_TRUE(pictures[1].png);
    EXPECT_EQ(pictures[1].data, f.data() + 126);
    EXPECT_EQ(pictures[1].size, 40u);
    EXPECT_EQ(pictures[2].width, 256);
}

TEST(IconDirectory, WhatIsNoIconFileHasNoPictures) {
    std::vector<std::uint8_t> f = iconFile({{16, 8, 22}}, 30);
    EXPECT_EQ(iconPictures(f.data(), f.size()).size(), 1u);
    EXPECT_TRUE(iconPictures(f.data(), 5).empty());  // shorter than the header
    EXPECT_TRUE(iconPictures(nullptr, 30).empty());
    std::vector<std::uint8_t> cursor = f;
    put16(cursor, 2, 2);  // a cursor file
    EXPECT_TRUE(iconPictures(cursor.data(), cursor.size()).empty());
    // A count beyond the directory that fits: only the entries inside are read.
    put16(f, 4, 500);
    EXPECT_EQ(iconPictures(f.data(), f.size()).size(), 1u);
}

TEST(IconDirectory, TheNearestSizeCountsASmallerPictureTwiceAsFar) {
    const std::vector<std::uint8_t> f = iconFile({{16, 8, 86}, {32, 8, 96}, {48, 8, 106}}, 120);
    const std::vector<IconPicture> pictures = iconPictures(f.data(), f.size());
    struct Case {
        int pixels, width;
    } const cases[] = {{16, 16}, {20, 16}, {24, 32}, {28, 32}, {40, 48}, {64, 48}, {8, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        ASSERT_NE(nearestIcon(pictures, c.pixels), nullptr);
        EXPECT_EQ(nearestIcon(pictures, c.pixels)->width, c.width);
    }
    EXPECT_EQ(nearestIcon({}, 32), nullptr);
}

TEST(IconDirectory, TheProgramsIconHoldsItsSizesAsPng) {
    platform::embedded::EmbeddedResources resources;
    platform::ResourceBlob blob;
    ASSERT_TRUE(resources.find(platform::ResourceType::ICON, 341, blob));
    const std::vector<IconPicture> pictures = iconPictures(blob.data, blob.size);
    ASSERT_FALSE(pictures.empty());
    for (const IconPicture& p : pictures) EXPECT_TRUE(p.png) << p.width;
    EXPECT_NE(nearestIcon(pictures, 32), nullptr);
}

}  // namespace
}  // namespace zavelle::testing
