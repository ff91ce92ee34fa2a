#include "game/FillRect.h"

#include <algorithm>

#include "engine/Image.h"

namespace zavelle {

void fillRect(Image& image, std::int32_t x, std::int32_t y, std::int32_t width,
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
    if (width <= 0 || height <= 0 || !image.pixels) return;
    for (std::int32_t row = y; row < y + height; ++row)
        std::fill_n(image.row(row) + x, width, colour);
}

}  // namespace zavelle
