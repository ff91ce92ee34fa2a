/*
 * Keeps a packed copy of the last picture with its size, colours and place, and tells the caller
 * whether a new one differs.
 */
#include "platform/common/PresentCache.h"

#include <cstddef>
#include <cstring>

namespace zavelle::platform::common {

bool samePlace(const PicturePlacement& a, const PicturePlacement& b) {
    return a.x == b.x && a.y == b.y && a.scale == b.scale;
}

bool PresentCache::update(const std::uint8_t* pixels, int width, int height, int stride,
                          const ColourTable& colours, const PicturePlacement& placement) {
    // A refused picture gives false, like an unchanged one, and leaves the kept one in place.
    if (!pixels || width <= 0 || height <= 0 || stride < width) return false;
    const auto rowBytes = static_cast<std::size_t>(width);
    bool same = kept_ && width_ == width && height_ == height && colours_ == colours &&
                samePlace(placement_, placement);
    // Rows are compared only once the sizes match, so indices_ is long enough. The bytes between
    // width and stride are neither compared nor copied.
    for (int y = 0; same && y < height; ++y)
        same = std::memcmp(indices_.data() + static_cast<std::size_t>(y) * rowBytes,
                           pixels + static_cast<std::ptrdiff_t>(y) * stride, rowBytes) == 0;
    if (same) return false;
    indices_.resize(rowBytes * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(indices_.data() + static_cast<std::size_t>(y) * rowBytes,
                    pixels + static_cast<std::ptrdiff_t>(y) * stride, rowBytes);
    width_ = width;
    height_ = height;
    colours_ = colours;
    placement_ = placement;
    kept_ = true;
    return true;
}

}  // namespace zavelle::platform::common
