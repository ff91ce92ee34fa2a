/*
 * Checks the frame container in both directions, and the reader and image classes it rests on. A
 * container is a 16-bit big-endian frame count followed by records with no lengths or separators,
 * so each record can be found only by decoding the one before it. The fixture puts a blob among
 * the fake resources, loads it by id into a FrameSet, and the tests compare pixels row by row. The
 * last test encodes images and sends the result back through the same decoder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/ByteReader.h"
#include "engine/ContainerWriter.h"
#include "engine/FrameSet.h"

namespace zavelle::testing {
namespace {

using testing::bytes;

// A frame record: magic, size, then the escape byte and run-length data as given.
std::vector<std::uint8_t> record(int w, int h, std::vector<std::uint8_t> data) {
    // Twelve bytes come before the data: the magic with its terminating zero, then width and
    // height, high byte first.
    std::vector<std::uint8_t> out = {'h',
                                     'g',
                                     'f',
                                     '/',
                                     'r',
                                     'l',
                                     'e',
                                     0,
                                     static_cast<std::uint8_t>(w >> 8),
                                     static_cast<std::uint8_t>(w),
                                     static_cast<std::uint8_t>(h >> 8),
                                     static_cast<std::uint8_t>(h)};
    for (std::uint8_t b : data) out.push_back(b);
    return out;
}

std::vector<std::uint8_t> container(int count,
                                    std::initializer_list<std::vector<std::uint8_t>> records) {
    // The count is written as given, not taken from the records, so a test can declare more frames
    // than follow.
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(count >> 8),
                                     static_cast<std::uint8_t>(count)};
    for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

std::vector<int> pixelsOf(const engine::Image& image) {
    std::vector<int> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) out.push_back(image.at(x, y));
    return out;
}

class ContainerTest : public testing::EngineTest {
  protected:
    engine::FrameSet load(const std::vector<std::uint8_t>& blob) {
        resources.blobs[{platform::ResourceType::RCDATA, 500}] = blob;
        engine::FrameSet set;
        // True says only that a blob was found; damaged containers pass here as well, and their
        // faults show in the number of frames.
        EXPECT_TRUE(set.loadFrameSet(500));
        return set;
    }
};

TEST(ByteReader, ReadsStayInsideTheBlob) {
    const auto data = bytes({0x12, 0x34, 0x56, 'a', 'b', 0, 'c'});
    engine::ByteReader r;
    ASSERT_TRUE(r.borrow(data.data(), data.size()));
    EXPECT_TRUE(r.borrowed);
    EXPECT_FALSE(r.atEnd);
    EXPECT_EQ(r.readU16BE(), 0x1234);
    // A failed match must leave the position alone, so that the caller can try something else at
    // the same place.
    EXPECT_FALSE(r.matchString("ab"));  // stays
    EXPECT_EQ(r.readPos, 2u);
    r.skip(1);
    EXPECT_FALSE(r.matchString("abc"));
    // A match consumes the terminator too: from 3, two letters and a zero lead to 6.
    EXPECT_TRUE(r.matchString("ab"));
    EXPECT_EQ(r.readPos, 6u);
    EXPECT_FALSE(r.matchString("c"));  // no terminator inside the blob
    EXPECT_EQ(r.readU16BE(), 0);       // one byte left: 0 and atEnd
    EXPECT_TRUE(r.atEnd);
    EXPECT_EQ(r.readPos, 7u);
    r.rewind();
    EXPECT_FALSE(r.atEnd);
    // Skipping too far stops at the end, 7, instead of leaving a position outside the data.
    r.skip(1000);
    EXPECT_EQ(r.readPos, 7u);
    EXPECT_TRUE(r.atEnd);

    engine::ByteReader empty;
    // An empty blob is accepted but stands at its end from the start, so reads give 0.
    EXPECT_TRUE(empty.borrow(nullptr, 0));
    EXPECT_TRUE(empty.atEnd);
    EXPECT_EQ(empty.here(), nullptr);
    EXPECT_EQ(empty.readU16BE(), 0);
    EXPECT_FALSE(empty.matchString(""));
}

TEST_F(ContainerTest, LoadFallsBackToTheFileNamedByTheId) {
    engine::FrameSet set;
    EXPECT_FALSE(set.loadFrameSet(4242));  // neither resource nor file
    const std::string name = "4242";
    {
        // The inner scope closes the stream, so all bytes are in the file before it is loaded. The
        // name is the id in decimal, relative to the working directory.
        std::ofstream f(name, std::ios::binary);
        const auto c = container(1, {record(2, 1, bytes({0, 7, 8}))});
        f.write(reinterpret_cast<const char*>(c.data()), static_cast<std::streamsize>(c.size()));
    }
    EXPECT_TRUE(set.loadFrameSet(4242));
    EXPECT_EQ(set.frameCount(), 1);
    engine::ByteReader r;
    EXPECT_TRUE(r.load(name));
    EXPECT_FALSE(r.borrowed);
    std::ofstream(name, std::ios::trunc).close();
    EXPECT_FALSE(r.load(name));  // an empty file
    // 17 is 2 for the count, 12 for the record's header and 3 for its data. A failed load must not
    // discard it.
    EXPECT_EQ(r.dataSize, 17u);  // the reader keeps what it had
    std::remove(name.c_str());
}

TEST_F(ContainerTest, MissingBlobLeavesTheSetAsItWas) {
    engine::FrameSet set = load(container(1, {record(1, 1, bytes({0, 9}))}));
    // The lookup fails before the old frames are dropped.
    EXPECT_FALSE(set.loadFrameSet(9999));
    EXPECT_EQ(set.frameCount(), 1);
}

TEST_F(ContainerTest, RunLengthItemsDecode) {
    struct Case {
        const char* what;
        int w, h;
        std::vector<std::uint8_t> data;  // escape byte first
        std::vector<int> pixels;
    };
    // An item is the escape byte, a value and a count; any other byte is one pixel. With escape 5,
    // the bytes 5 7 0 give no pixels and 1 2 follow as literals. A pixel equal to the escape needs
    // an item of its own: with escape 2, a single 2 is written 2 2 1. Runs ignore row ends, and a
    // count of 200 with two pixels left fills just those two.
    const Case cases[] = {
        {"literals", 3, 1, bytes({9, 1, 2, 3}), {1, 2, 3}},
        {"escape 0, run of value 0", 4, 1, bytes({0, 0, 0, 4}), {0, 0, 0, 0}},
        {"count 0 produces nothing", 2, 1, bytes({5, 5, 7, 0, 1, 2}), {1, 2}},
        {"the escape value itself", 2, 1, bytes({2, 2, 2, 1, 3}), {2, 3}},
        {"run across rows", 2, 2, bytes({1, 1, 6, 3, 8}), {6, 6, 6, 8}},
        {"run cut at the end", 2, 1, bytes({1, 1, 4, 200}), {4, 4}},
        {"255 pixels in one item", 255, 1, bytes({1, 1, 3, 255}), std::vector<int>(255, 3)},
    };
    for (const Case& c : cases) {
        engine::FrameSet set = load(container(1, {record(c.w, c.h, c.data)}));
        ASSERT_EQ(set.frameCount(), 1) << c.what;
        EXPECT_EQ(pixelsOf(*set.frameAt(0)), c.pixels) << c.what;
    }
}

TEST_F(ContainerTest, NextRecordStartsRightAfterTheLastItemUsed) {
    // The first frame ends with a run that exactly fills it; the record after its count byte.
    engine::FrameSet set =
        load(container(2, {record(2, 2, bytes({1, 5, 1, 7, 3})), record(1, 1, bytes({0, 4}))}));
    ASSERT_EQ(set.frameCount(), 2);
    EXPECT_EQ(pixelsOf(*set.frameAt(0)), (std::vector<int>{5, 7, 7, 7}));
    EXPECT_EQ(pixelsOf(*set.frameAt(1)), (std::vector<int>{4}));
    // Decoding leaves the last frame current, not the first.
    EXPECT_EQ(set.currentIndex, 1u);
}

TEST_F(ContainerTest, ZeroFramesIsAnEmptySet) {
    engine::FrameSet set = load(container(0, {}));
    EXPECT_EQ(set.frameCount(), 0);
    EXPECT_EQ(set.currentFrame, nullptr);
    // With no frames there is no frame 0 to fall back on, so the selection has to cope with an
    // empty list.
    set.selectFrame(0);
    EXPECT_EQ(set.frameAt(3), nullptr);
    set.drawCurrentFrame(0, 0);  // nothing to draw, no crash
}

// Malformed containers keep the frames decoded before the fault and never read past the blob.
TEST_F(ContainerTest, FaultsEndLoadingAndKeepEarlierFrames) {
    const auto good = record(2, 1, bytes({0, 1, 2}));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> blob;
        int frames;
    };
    // Takes its vector by value, so the shortened copy leaves the original records usable for
    // other cases.
    auto cut = [](std::vector<std::uint8_t> v, std::size_t n) {
        v.resize(v.size() - n);
        return v;
    };
    auto badMagic = good;
    badMagic[3] = 'X';
    // Without its last 4 bytes the single record keeps its width but only half of its height. The
    // 65535 x 65535 record claims over four billion pixels and brings data for 255, so it must
    // fail without yielding a frame. A frame of width 0 is no fault: it takes its escape byte and
    // the next record follows.
    const Case cases[] = {
        {"count larger than the records", container(3, {good, good}), 2},
        {"bad magic on the second", container(2, {good, badMagic}), 1},
        {"truncated run-length data", cut(container(2, {good, good}), 1), 1},
        {"truncated inside an item", container(2, {good, record(9, 1, bytes({0, 0, 4}))}), 1},
        {"no escape byte", container(2, {good, record(1, 1, {})}), 1},
        {"truncated size", cut(container(1, {good}), 4), 0},
        {"hostile size, few bytes", container(1, {record(65535, 65535, bytes({0, 0, 1, 255}))}), 0},
        {"only one count byte", bytes({0}), 0},
        {"empty frame", container(2, {record(0, 7, bytes({3})), good}), 2},
    };
    for (const Case& c : cases) {
        engine::FrameSet set = load(c.blob);
        EXPECT_EQ(set.frameCount(), c.frames) << c.what;
        // Whatever is kept has consistent dimensions; the frame being decoded at the fault is not
        // in the list.
        for (const auto& f : set.frames) EXPECT_EQ(f->pixelCount, f->width * f->height) << c.what;
    }
}

TEST_F(ContainerTest, ResourceDataIsUsedInPlace) {
    const auto blob = container(1, {record(1, 1, bytes({0, 9}))});
    resources.blobs[{platform::ResourceType::RCDATA, 77}] = blob;
    engine::ByteReader r;
    ASSERT_TRUE(r.load(77));
    EXPECT_TRUE(r.borrowed);
    const auto key = std::make_pair(platform::ResourceType::RCDATA, 77);
    // Compared with the bytes stored in the map, not the local blob, which was copied into it: the
    // reader points there, so they must stay in place while it is used.
    EXPECT_EQ(r.data, resources.blobs[key].data());
}

TEST_F(ContainerTest, SelectFrameUsesTheLow16BitsAndFallsBackToZero) {
    engine::FrameSet set =
        load(container(2, {record(1, 1, bytes({0, 1})), record(1, 1, bytes({0, 2}))}));
    struct Case {
        std::int32_t index;
        std::uint32_t selected;
    };
    // 65537 keeps 1 in its low 16 bits and selects frame 1. -1 becomes 65535, which is past the
    // end, and so falls back to 0, as 2 does.
    for (const Case& c :
         {Case{1, 1}, Case{2, 0}, Case{65536 + 1, 1}, Case{-1, 0}, Case{65536, 0}}) {
        set.selectFrame(c.index);
        EXPECT_EQ(set.currentIndex, c.selected) << c.index;
        EXPECT_EQ(set.currentFrame, set.frames[c.selected].get()) << c.index;
    }
}

TEST(Image, TransparencyAndRunTable) {
    struct Case {
        const char* what;
        std::int32_t w, h;
        std::vector<int> pixels;
        bool transparent;
        std::vector<std::int32_t> spans;  // empty: no table
    };
    const int T = engine::kTransparentIndex;
    // Spans alternate transparent and opaque lengths, and each row starts with a transparent one,
    // 0 if its first pixel is opaque. Row 0 of the mixed image gives 1, 2, 5, row 1 gives 0, 8,
    // row 2 gives 8 and row 3 gives 7, 1. In the last image each row would need 0, 1, 1, 1, 1,
    // which is five entries for four pixels, and no table is kept.
    const Case cases[] = {
        {"opaque row", 10, 1, std::vector<int>(10, 4), false, {0, 10}},
        {"transparent row", 10, 1, std::vector<int>(10, T), true, {10}},
        {"mixed rows",
         8,
         4,
         {T, 1, 1, T, T, T, T, T, 1, 1, 1, 1, 1, 1, 1, 1,
          T, T, T, T, T, T, T, T, T, T, T, T, T, T, T, 1},
         true,
         {1, 2, 5, 0, 8, 8, 7, 1}},
        {"too fragmented", 4, 4, {1, T, 1, T, 1, T, 1, T, 1, T, 1, T, 1, T, 1, T}, true, {}},
    };
    for (const Case& c : cases) {
        engine::Image image(c.w, c.h);
        for (int i = 0; i < c.w * c.h; ++i)
            image.row(i / c.w)[i % c.w] = static_cast<std::uint8_t>(c.pixels[i]);
        image.scanTransparency();
        image.buildSpans();
        EXPECT_EQ(image.hasTransparency, c.transparent) << c.what;
        EXPECT_EQ(image.spans, c.spans) << c.what;
    }
}

TEST(Image, CoverageMasksStartAtTheirColumn) {
    const int T = engine::kTransparentIndex;
    // 10 x 2: row 0 opaque at columns 0, 8, 9; row 1 all transparent.
    auto image =
        testing::makeImage(10, 2, {1, T, T, T, T, T, T, T, 1, 1, T, T, T, T, T, T, T, T, T, T});
    image->buildMasks();
    ASSERT_EQ(image->maskRowBytes(), 3);
    // Mask n puts column c at bit c - n, lowest bit first, and drops the columns before n. In mask
    // 0, columns 8 and 9 are bits 0 and 1 of the second byte, 0x03; in mask 7 they are bits 1 and
    // 2, 0x06. The last three bytes belong to the transparent row.
    EXPECT_EQ(image->coverageMasks[0], bytes({0x01, 0x03, 0, 0, 0, 0}));
    EXPECT_EQ(image->coverageMasks[1],
              bytes({0x80, 0x01, 0, 0, 0, 0}));  // columns 8, 9 at bits 7, 8
    EXPECT_EQ(image->coverageMasks[7], bytes({0x06, 0x00, 0, 0, 0, 0}));
}

TEST(Image, ResizeSetsHotspotAndBounds) {
    engine::Image image;
    EXPECT_EQ(image.width, 16);
    image.resize(25, 35);
    // The hotspot is half the size rounded down, 25 / 2 = 12, and the bounds are inclusive, so
    // right is the width less one.
    EXPECT_EQ(image.hotspotX, 12);
    EXPECT_EQ(image.hotspotY, 17);
    EXPECT_EQ(image.bounds.right, 24);
    EXPECT_EQ(image.bounds.bottom, 34);
    EXPECT_EQ(image.stride, 25);
    EXPECT_EQ(image.pixelCount, 875);
    EXPECT_EQ(image.rowBuffer.size(), 25u);
    EXPECT_TRUE(image.ownsPixels);
    std::vector<std::uint8_t> outside(30 * 4);
    // The rows are 20 pixels wide but 30 bytes apart, so 4 rows need 120 bytes. The image only
    // refers to this memory, which has to stay alive while the image uses it.
    image.adoptPixels(outside.data(), 20, 4, 30);
    EXPECT_FALSE(image.ownsPixels);
    EXPECT_EQ(image.pixels, outside.data());
    EXPECT_EQ(image.stride, 30);
}

// Encoding: round trip through the decoder, and the escape byte that gives the smallest record.
TEST(ContainerWriter, RoundTripsWithTheSmallestEscape) {
    const int T = engine::kTransparentIndex;
    std::vector<std::unique_ptr<engine::Image>> frames;
    frames.push_back(testing::makeImage(5, 2, {0, 0, 0, 0, 0, 1, 2, 2, 2, 2}));
    frames.push_back(testing::makeImage(3, 1, {1, 0, 2}));  // every byte value used: 3 is free
    frames.push_back(testing::solidImage(600, 1, T));
    frames.push_back(std::make_unique<engine::Image>(0, 0));
    // These pointers only view the images; the frames vector keeps them alive through the whole
    // test.
    std::vector<const engine::Image*> views;
    for (auto& f : frames) views.push_back(f.get());
    const auto blob = engine::encodeContainer(views);
    engine::ByteReader r;
    r.borrow(blob.data(), blob.size());
    engine::FrameSet set;
    set.decodeContainer(r);
    ASSERT_EQ(set.frameCount(), 4);
    // Ending exactly at the blob's size shows that the encoder wrote no byte the decoder does not
    // need.
    EXPECT_EQ(r.readPos, blob.size());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pixelsOf(*set.frames[i]), pixelsOf(*frames[i])) << i;

    EXPECT_EQ(engine::bestEscape(*frames[1]), 3);
    // The escape byte and three literals. With escape 0 the middle pixel becomes a three-byte
    // item, so the total is 1 + 1 + 3 + 1 = 6.
    EXPECT_EQ(engine::encodedDataSize(*frames[1], 3), 4u);
    EXPECT_EQ(engine::encodedDataSize(*frames[1], 0), 6u);  // value 0 then needs an item
    // Tries all 256 escapes, so the chosen one is shown to be the smallest and not just a good
    // one.
    for (int e = 0; e < 256; ++e)
        EXPECT_LE(engine::encodedDataSize(*frames[0], engine::bestEscape(*frames[0])),
                  engine::encodedDataSize(*frames[0], static_cast<std::uint8_t>(e)));
    // The count is a single byte, so 600 equal pixels need three items.
    EXPECT_EQ(engine::encodedDataSize(*frames[2], 0), 1u + 3u + 3u + 3u);  // 255 + 255 + 90

    // 65536 frames do not fit the 16-bit count, which would wrap to 0, so the encoder returns
    // nothing instead.
    std::vector<const engine::Image*> tooMany(65536, frames[0].get());
    EXPECT_TRUE(engine::encodeContainer(tooMany).empty());
}

}  // namespace
}  // namespace zavelle::testing
