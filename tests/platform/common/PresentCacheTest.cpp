// The picture a backend shows: a present of the same picture, colours and place again is
// no change; any difference is, and is kept.
#include <gtest/gtest.h>

#include <vector>

#include "platform/common/PresentCache.h"

namespace zavelle::testing {
namespace {

using platform::ColourTable;
using platform::PicturePlacement;
using platform::common::PresentCache;

struct Picture {
    int width = 4, height = 3, stride = 6;  // two bytes of padding a row
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(18, 0);
    ColourTable colours{};
    PicturePlacement placement{0, 0, 1};
    bool present(PresentCache& cache) const {
        return cache.update(pixels.data(), width, height, stride, colours, placement);
    }
};

TEST(PresentCache, OnlyAChangedPictureColoursOrPlaceCountsAsAChange) {
    struct Case {
        const char* what;
        void (*change)(Picture&);
        bool changed;
    } const cases[] = {
        {"nothing", [](Picture&) {}, false},
        {"the padding", [](Picture& p) { p.pixels[4] = 9; }, false},
        {"a pixel", [](Picture& p) { p.pixels[2 * 6 + 3] = 9; }, true},
        {"a colour", [](Picture& p) { p.colours[255] = 0x123456; }, true},
        {"the place", [](Picture& p) { p.placement.x = 1; }, true},
        {"the scale", [](Picture& p) { p.placement.scale = 2; }, true},
        {"the size", [](Picture& p) { p.height = 2; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PresentCache cache;
        Picture p;
        ASSERT_TRUE(cache.empty());
        EXPECT_TRUE(p.present(cache));  // the first picture is always a change
        c.change(p);
        EXPECT_EQ(p.present(cache), c.changed);
        EXPECT_FALSE(p.present(cache));  // and now it is the one kept
        EXPECT_EQ(cache.width(), p.width);
        EXPECT_EQ(cache.indices().size(), static_cast<std::size_t>(p.width * p.height));
    }
}

TEST(PresentCache, KeepsThePictureRowsPackedAndForgetsOnRequest) {
    PresentCache cache;
    Picture p;
    for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(p.present(cache));
    EXPECT_EQ(cache.indices(), (std::vector<std::uint8_t>{0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15}));
    cache.forget();
    EXPECT_TRUE(cache.empty());
    EXPECT_TRUE(p.present(cache));
    // No picture at all is never kept, and is no change.
    EXPECT_FALSE(cache.update(nullptr, 4, 3, 6, p.colours, p.placement));
    EXPECT_FALSE(cache.update(p.pixels.data(), 0, 3, 6, p.colours, p.placement));
    EXPECT_FALSE(cache.update(p.pixels.data(), 4, 3, 2, p.colours, p.placement));
    EXPECT_EQ(cache.width(), 4);
}

}  // namespace
}  // namespace zavelle::testing
