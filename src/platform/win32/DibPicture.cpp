/*
 * Draws an 8-bit paletted picture into a device context. paint keeps the header and colour table
 * of the previous call, refreshes what has changed, copies the rows into a scratch buffer if their
 * spacing does not suit GDI, and stretches the result to the target. That kept state has no lock,
 * so one object must not paint on two threads at once.
 */
#include "platform/win32/DibPicture.h"

#include <cstring>

namespace zavelle::platform::win32 {

void fillDibHeader(DibHeader& dib, int width, int height) {
    BITMAPINFOHEADER& h = dib.header;
    h = BITMAPINFOHEADER{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = -height;  // top-down: row 0 is the top row
    h.biPlanes = 1;
    h.biBitCount = 8;
    h.biCompression = BI_RGB;
    // Zero is allowed for uncompressed BI_RGB pictures; GDI works the size out itself.
    h.biSizeImage = 0;
    h.biXPelsPerMeter = 0;
    h.biYPelsPerMeter = 0;
    h.biClrUsed = 256;
    h.biClrImportant = 256;
}

void fillColourTable(const ColourTable& colours, RGBQUAD (&table)[256]) {
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint32_t c = colours[i];
        table[i].rgbRed = static_cast<BYTE>((c >> 16) & 0xFF);
        table[i].rgbGreen = static_cast<BYTE>((c >> 8) & 0xFF);
        table[i].rgbBlue = static_cast<BYTE>(c & 0xFF);
        table[i].rgbReserved = 0;
    }
}

bool DibPicture::paint(HDC dc, const std::uint8_t* pixels, int width, int height, int stride,
                       const ColourTable& colours, int x, int y, int scale) {
    // A stride below the width is refused because each row is read for `width` bytes.
    if (!dc || !pixels || width <= 0 || height <= 0 || stride < width || scale < 1) return false;
    if (!valid_ || dib_.header.biWidth != width || dib_.header.biHeight != -height) {
        fillDibHeader(dib_, width, height);
        fillColourTable(colours, dib_.colours);
        colours_ = colours;
        valid_ = true;
    } else if (colours != colours_) {
        fillColourTable(colours, dib_.colours);
        colours_ = colours;
    }
    // A DIB's rows start on 4-byte boundaries; any other stride is copied into such rows.
    const int dibStride = (width + 3) & ~3;
    const std::uint8_t* bits = pixels;
    // Width 5 gives a DIB stride of 8, so tightly packed rows are copied with three zero bytes
    // after each; at width and stride 640 the caller's memory is used directly.
    if (stride != dibStride) {
        aligned_.assign(static_cast<std::size_t>(dibStride) * static_cast<std::size_t>(height), 0);
        for (int row = 0; row < height; ++row)
            std::memcpy(aligned_.data() + static_cast<std::size_t>(row) * dibStride,
                        pixels + static_cast<std::size_t>(row) * stride,
                        static_cast<std::size_t>(width));
        bits = aligned_.data();
    }
    SetStretchBltMode(dc, COLORONCOLOR);
    const int drawn =
        StretchDIBits(dc, x, y, width * scale, height * scale, 0, 0, width, height, bits,
                      reinterpret_cast<const BITMAPINFO*>(&dib_), DIB_RGB_COLORS, SRCCOPY);
    // GDI_ERROR is unsigned 0xFFFFFFFF, hence the cast before comparing with the signed result.
    return drawn != 0 && drawn != static_cast<int>(GDI_ERROR);
}

}  // namespace zavelle::platform::win32
