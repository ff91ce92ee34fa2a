#pragma once
// The pictures of an icon file (the ICO directory: a 6-byte header, a 16-byte entry per
// picture), for a backend to hand its toolkit the one it needs.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zavelle::platform::common {

struct IconPicture {
    int width = 0;  // pixels; the directory's 0 means 256
    int height = 0;
    const std::uint8_t* data = nullptr;  // inside the file
    std::size_t size = 0;
    bool png = false;  // PNG-compressed (else a device-independent bitmap)
};

// The pictures `data` holds, in directory order; none when it is not an icon file. An entry
// reaching past the end of the file, or shorter than 8 bytes, is left out.
std::vector<IconPicture> iconPictures(const std::uint8_t* data, std::size_t size);

// The picture best shown at `pixels` square: the nearest size, a smaller one counting
// twice as far as a larger one (scaling down looks better than up). Null when there is none.
const IconPicture* nearestIcon(const std::vector<IconPicture>& pictures, int pixels);

}  // namespace zavelle::platform::common
