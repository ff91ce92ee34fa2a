// fillRect: clipping on every side, and nothing drawn outside the image.
#include <gtest/gtest.h>

#include "engine/Image.h"
#include "game/FillRect.h"

namespace zavelle::testing {
namespace {

int countFilled(const engine::Image& image, std::uint8_t colour) {
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) n += image.at(x, y) == colour;
    return n;
}

TEST(FillRectTest, ClipsToTheImage) {
    struct Case {
        int x, y, w, h;
        int expected;  // filled pixels in a 10 x 4 image
        int firstColumn;
    } cases[] = {
        {2, 1, 3, 2, 6, 2},    // inside
        {-3, 0, 5, 1, 2, 0},   // left edge: columns 0 and 1
        {8, 0, 10, 1, 2, 8},   // right edge
        {0, -2, 1, 3, 1, 0},   // top edge
        {0, 3, 1, 9, 1, 0},    // bottom edge
        {10, 0, 3, 3, 0, -1},  // x at the width: nothing
        {0, 4, 3, 3, 0, -1},   // y at the height: nothing
        {2, 0, 3, 0, 0, -1},   // zero height
        // A span whose end lies left of its start is swapped, then clipped to the row.
        {2, 0, 0, 4, 8, 1},    // zero width: columns 1 and 2
        {2, 0, -4, 4, 12, 0},  // negative width: columns 0 to 2
        {-20, 0, 5, 1, 1, 0},  // clipped to width -15 at column 0: column 0
    };
    for (const Case& c : cases) {
        engine::Image image(10, 4);
        image.fill(0);
        game::fillRect(image, c.x, c.y, c.w, c.h, 253);
        EXPECT_EQ(countFilled(image, 253), c.expected) << c.x << "," << c.y << "," << c.w;
        if (c.firstColumn >= 0) {
            int row = c.y < 0 ? 0 : c.y;
            EXPECT_EQ(image.at(c.firstColumn, row), 253);
            if (c.firstColumn > 0) {
                EXPECT_EQ(image.at(c.firstColumn - 1, row), 0);
            }
        }
    }
}

}  // namespace
}  // namespace zavelle::testing
