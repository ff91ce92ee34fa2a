/*
 * Checks how a palette is filled: by its default ramp, by gradients between two colours and from
 * the colour table of an 8-bit bitmap. The loading tests build a bitmap byte by byte, store it in
 * the fixture's resources under a numeric id and then load that id into a fresh palette. Each
 * malformed blob is a small change to a good bitmap, so one property at a time is at fault.
 * Results are compared per entry, or over the whole palette against a second palette built the
 * same way.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "EngineFixture.h"
#include "engine/Palette.h"

namespace zavelle::testing {
namespace {

// Writes x with its low byte first, as bitmap headers store numbers. The four bytes from at must
// already exist, since the vector is not grown.
void put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i)
        v[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(x >> (8 * i));
}

// A 1 x 1, 8-bit bitmap whose colour table entry i is (i, 255 - i, i / 2); 253 magenta.
std::vector<std::uint8_t> bitmap(bool fileHeader, std::uint32_t colorsUsed = 0) {
    // A count of zero stands for the full 256 colours of an 8-bit bitmap, so the table is still
    // written out while the header field stays 0.
    const std::size_t table = colorsUsed == 0 ? 256 : colorsUsed;
    const std::size_t header = fileHeader ? 14 : 0;
    // The last 4 bytes are the single pixel row, padded to a multiple of four. With a file header
    // and a full table the size is 14 + 40 + 1024 + 4 = 1082, and the pixels start at 1078.
    std::vector<std::uint8_t> v(header + 40 + table * 4 + 4, 0);
    if (fileHeader) {
        v[0] = 'B';
        v[1] = 'M';
        put32(v, 2, static_cast<std::uint32_t>(v.size()));
        put32(v, 10, static_cast<std::uint32_t>(header + 40 + table * 4));
    }
    // The fields set through this pointer are below 256, so writing the low byte is enough in a
    // zeroed buffer. The vector must not be resized while the pointer is in use.
    std::uint8_t* info = v.data() + header;
    info[0] = 40;
    info[4] = 1;   // width
    info[8] = 1;   // height
    info[12] = 1;  // planes
    info[14] = 8;  // bits per pixel
    put32(v, header + 32, colorsUsed);
    for (std::size_t i = 0; i < table; ++i) {
        std::uint8_t* quad = v.data() + header + 40 + i * 4;
        quad[0] = static_cast<std::uint8_t>(i / 2);    // blue
        quad[1] = static_cast<std::uint8_t>(255 - i);  // green
        quad[2] = static_cast<std::uint8_t>(i);        // red
    }
    // Entry 253 would otherwise be (253, 2, 126). A short table has no such entry, and writing it
    // there would run past the colours.
    if (table > 253) {
        std::uint8_t* magenta = v.data() + header + 40 + 253 * 4;
        magenta[0] = 255, magenta[1] = 0, magenta[2] = 255;
    }
    return v;
}

// Compares colours and flags but not the version, so palettes with different histories can still
// count as equal.
bool sameEntries(const engine::Palette& a, const engine::Palette& b) {
    for (std::size_t i = 0; i < 256; ++i) {
        const auto &x = a.entries[i], &y = b.entries[i];
        if (x.red != y.red || x.green != y.green || x.blue != y.blue || x.flags != y.flags)
            return false;
    }
    return true;
}

TEST(Palette, DefaultRampRunsWhiteToTwo) {
    engine::Palette p;
    struct Case {
        std::size_t index;
        int value;
        int flags;
    };
    // The values agree with 255 - i * 255 / 236 in whole numbers: index 118 gives 255 - 127 = 128
    // and index 235 gives 255 - 253 = 2. From 236 on, both colour and flags are zero.
    for (const Case& c : {Case{0, 255, 4}, Case{1, 254, 4}, Case{2, 253, 4}, Case{118, 128, 4},
                          Case{235, 2, 4}, Case{236, 0, 0}, Case{255, 0, 0}}) {
        EXPECT_EQ(p.entries[c.index].red, c.value) << c.index;
        EXPECT_EQ(p.entries[c.index].green, c.value) << c.index;
        EXPECT_EQ(p.entries[c.index].blue, c.value) << c.index;
        EXPECT_EQ(p.entries[c.index].flags, c.flags) << c.index;
    }
}

TEST(Palette, GradientEdgeCases) {
    engine::Palette red;
    // The step divides by the count, not by count - 1: entry 255 gets 255 * 255 / 256 = 254 and
    // entry 128 gets 127.
    red.gradient(0, 256, 0, 0, 0, 255, 0, 0);
    EXPECT_EQ(red.entries[255].red, 254);  // one step short of the end colour
    EXPECT_EQ(red.entries[128].red, 127);

    engine::Palette negative, positive;
    // A negative count acts like its absolute value and still runs upwards from the start index.
    // Entry 29 is the tenth and last, 10 + 100 * 9 / 10 = 100, and entry 30 keeps its default.
    negative.gradient(20, -10, 10, 20, 30, 110, 120, 130);
    positive.gradient(20, 10, 10, 20, 30, 110, 120, 130);
    EXPECT_TRUE(sameEntries(negative, positive));
    EXPECT_EQ(positive.entries[29].red, 100);
    EXPECT_EQ(positive.entries[30].red, engine::Palette().entries[30].red);

    engine::Palette tail;
    const engine::Palette before;
    // Twenty entries from 250 would end at 269, so the gradient has to stop at 255 and write six.
    tail.gradient(250, 20, 9, 9, 9, 9, 9, 9);
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_EQ(tail.entries[i].red, i >= 250 ? 9 : before.entries[i].red) << i;

    engine::Palette wide;  // start and end are taken as 8-bit numbers
    wide.gradient(0, 1, 256 + 7, 0, 0, 0, 0, 0);
    EXPECT_EQ(wide.entries[0].red, 7);

    engine::Palette zero;
    // An empty gradient still changes the version, so a changed version does not prove that an
    // entry differs.
    const std::uint32_t version = zero.version;
    zero.gradient(0, 0, 1, 1, 1, 2, 2, 2);  // no entries, no division by zero
    EXPECT_TRUE(sameEntries(zero, before));
    EXPECT_NE(zero.version, version);
}

class PaletteLoadTest : public testing::EngineTest {};

TEST_F(PaletteLoadTest, ReadsTheColourTableInBothForms) {
    for (bool fileHeader : {true, false}) {
        // The second pass replaces the first blob under the same id, this time starting directly
        // with the info header.
        resources.blobs[{platform::ResourceType::BITMAP, 390}] = bitmap(fileHeader);
        engine::Palette p;
        const std::uint32_t version = p.version;
        ASSERT_TRUE(p.loadFromBitmap(390)) << fileHeader;
        EXPECT_NE(p.version, version);
        EXPECT_EQ(p.entries[0].red, 0);
        EXPECT_EQ(p.entries[0].green, 255);
        EXPECT_EQ(p.entries[253].red, 255);
        EXPECT_EQ(p.entries[253].green, 0);
        EXPECT_EQ(p.entries[253].blue, 255);
        EXPECT_EQ(p.entries[100].blue, 50);
        EXPECT_EQ(p.entries[100].flags, engine::Palette::kNoCollapse);
    }
    resources.blobs[{platform::ResourceType::BITMAP, 5}] = bitmap(true);
    engine::Palette high;
    // 0x10005 has the low half 5, which is the id stored just above.
    EXPECT_TRUE(high.loadFromBitmap(0x10005));  // only the low 16 bits of the id count
}

TEST_F(PaletteLoadTest, MalformedBitmapsLeaveTheEntriesUnchanged) {
    // Offsets are given as 14 for the file header plus the position inside the info header, so 14
    // + 14 is the low byte of the bits per pixel.
    auto withByte = [](std::size_t at, std::uint8_t value) {
        auto v = bitmap(true);
        v[at] = value;
        return v;
    };
    auto truncated = bitmap(true);
    // Room for 25 of the 256 colours is left, while the header still promises the full table.
    truncated.resize(14 + 40 + 100);
    auto hugeInfo = bitmap(false);
    // A size this large wraps in 32-bit arithmetic: 0xFFFFFFF0 + 40 becomes 24, which would pass a
    // plain comparison with the file length.
    put32(hugeInfo, 0, 0xFFFFFFF0u);
    auto manyColours = bitmap(false);
    put32(manyColours, 32, 300);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> blob;
    };
    const Case cases[] = {
        {"empty", {}},
        {"just the signature", {'B', 'M'}},
        {"table cut short", truncated},
        {"24 bits per pixel", withByte(14 + 14, 24)},
        {"zero planes", withByte(14 + 12, 0)},
        {"core header size", withByte(14, 12)},
        {"header larger than the file", hugeInfo},
        {"more than 256 colours", manyColours},
        {"bit fields compression", withByte(14 + 16, 3)},
    };
    for (const Case& c : cases) {
        resources.blobs[{platform::ResourceType::BITMAP, 391}] = c.blob;
        engine::Palette p;
        // A gradient unlike the default ramp makes a failed load that resets the palette show up
        // too, not just one that copies a few colours.
        p.gradient(0, 256, 5, 6, 7, 200, 201, 202);
        engine::Palette reference;
        reference.gradient(0, 256, 5, 6, 7, 200, 201, 202);
        EXPECT_FALSE(p.loadFromBitmap(391)) << c.what;
        EXPECT_TRUE(sameEntries(p, reference)) << c.what;
    }
}

// Entries beyond the table become black instead of keeping what was there: entry 16 would be 238
// in the default ramp. They still get the same flag as loaded colours.
TEST_F(PaletteLoadTest, ShortTableFillsTheRestWithBlack) {
    resources.blobs[{platform::ResourceType::BITMAP, 7}] = bitmap(false, 16);
    engine::Palette p;
    ASSERT_TRUE(p.loadFromBitmap(7));
    EXPECT_EQ(p.entries[15].red, 15);
    EXPECT_EQ(p.entries[16].red, 0);
    EXPECT_EQ(p.entries[16].green, 0);
    EXPECT_EQ(p.entries[16].flags, engine::Palette::kNoCollapse);
}

TEST_F(PaletteLoadTest, FallsBackToAFileNamedByTheId) {
    engine::Palette p;
    // With neither a resource nor a file of that name the load fails. The same palette is then
    // used again, so the failure must not block a later load.
    EXPECT_FALSE(p.loadFromBitmap(4343));
    {
        const auto v = bitmap(true);
        // The inner block closes the stream, which flushes the bytes to disk before the load reads
        // them. The name is relative, so the file lands in the working directory and is removed at
        // the end.
        std::ofstream f("4343", std::ios::binary);
        f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
    }
    EXPECT_TRUE(p.loadFromBitmap(4343));
    EXPECT_EQ(p.entries[253].green, 0);
    std::remove("4343");
}

}  // namespace
}  // namespace zavelle::testing
