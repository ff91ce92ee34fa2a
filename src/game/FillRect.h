#pragma once
// Fills a rectangle of an Image with one palette index, clipped to the image. The game uses
// it to erase the empty part of its meters.
#include <cstdint>

namespace zavelle::engine {
class Image;
}  // namespace zavelle::engine

namespace zavelle::game {

void fillRect(engine::Image& image, std::int32_t x, std::int32_t y, std::int32_t width,
              std::int32_t height, std::uint8_t colour);

}  // namespace zavelle::game
