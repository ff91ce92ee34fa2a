#include "game/FillRect.h"

#include <algorithm>
#include <utility>

#include "engine/Image.h"

namespace zavelle::game {

void fillRect(engine::Image& image, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height, std::uint8_t colour) {
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (x >= image.width) return;
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (y >= image.height) return;
    if (x + width >= image.width) width = image.width - x;
    if (y + height >= image.height) height = image.height - y;
    if (!image.pixels) return;
    // The row's span runs from x to x + width - 1; an end left of the start is swapped with
    // it, and the span is clipped to the row.
    std::int32_t first = x;
    std::int32_t last = x + width - 1;
    if (last < first) std::swap(first, last);
    first = std::max(first, 0);
    last = std::min(last, image.width - 1);
    if (last < first) return;
    for (std::int32_t row = y; row < y + height; ++row)
        std::fill_n(image.row(row) + first, last - first + 1, colour);
}

}  // namespace zavelle::game
