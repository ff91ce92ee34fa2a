#pragma once
// The 8-bit picture on its way to the screen: a top-down, 256-colour DIB header whose
// colour table is the palette in force, and one StretchDIBits of the picture's own memory
// at whole-number scale (nearest neighbour). The header is rebuilt only when the colours or
// the size change.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/WindowSystem.h"

namespace zavelle::platform::win32 {

// BITMAPINFO with room for all 256 colours.
struct DibHeader {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

// Header of a top-down 8-bit picture: biHeight is minus the height, 256 colours used.
void fillDibHeader(DibHeader& dib, int width, int height);
// 0x00RRGGBB entries into the table's blue, green, red order; reserved bytes 0.
void fillColourTable(const ColourTable& colours, RGBQUAD (&table)[256]);

class DibPicture {
  public:
    // Draws `pixels` (rows `stride` bytes apart) at `x`, `y`, `scale` times its size.
    // False when GDI refuses or there is nothing to draw.
    bool paint(HDC dc, const std::uint8_t* pixels, int width, int height, int stride,
               const ColourTable& colours, int x, int y, int scale);

    const DibHeader& header() const { return dib_; }

  private:
    DibHeader dib_{};
    ColourTable colours_{};
    bool valid_ = false;
    std::vector<std::uint8_t> aligned_;  // rows padded to 4 bytes, when the stride is not
};

}  // namespace zavelle::platform::win32
