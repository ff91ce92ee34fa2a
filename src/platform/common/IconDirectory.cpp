/*
 * Reads the directory of an ICO file held in memory into a list of pictures, and picks from such a
 * list the one closest to a wanted size. The pictures point into the caller's bytes, which must
 * outlive them, and the pick points into the list itself.
 */
#include "platform/common/IconDirectory.h"

#include <cstring>

namespace zavelle::platform::common {

namespace {

std::uint32_t littleEndian(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

std::vector<IconPicture> iconPictures(const std::uint8_t* data, std::size_t size) {
    std::vector<IconPicture> pictures;
    if (!data || size < 6 || littleEndian(data, 2) != 0 || littleEndian(data + 2, 2) != 1)
        return pictures;
    const std::uint32_t count = littleEndian(data + 4, 2);
    for (std::uint32_t i = 0; i < count && 6 + 16 * (i + 1) <= size; ++i) {
        const std::uint8_t* e = data + 6 + 16 * i;
        const std::uint32_t bytes = littleEndian(e + 8, 4), offset = littleEndian(e + 12, 4);
        // The 32-bit sum offset + bytes could wrap, so bytes is compared with what remains after
        // offset.
        if (offset > size || bytes > size - offset || bytes < 8) continue;
        IconPicture p;
        p.width = e[0] ? e[0] : 256;
        p.height = e[1] ? e[1] : 256;
        p.data = data + offset;
        p.size = bytes;
        p.png = std::memcmp(p.data, "\x89PNG", 4) == 0;
        pictures.push_back(p);
    }
    return pictures;
}

const IconPicture* nearestIcon(const std::vector<IconPicture>& pictures, int pixels) {
    const IconPicture* best = nullptr;
    int bestDistance = 1 << 30;
    for (const IconPicture& p : pictures) {
        // For 32 wanted, 48 and 24 are both 16 away (24 as 2 * 8); the earlier entry wins a tie.
        const int distance = p.width >= pixels ? p.width - pixels : 2 * (pixels - p.width);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = &p;
        }
    }
    return best;
}

}  // namespace zavelle::platform::common
