// The 8-bit picture through its colour table onto a 32-bit surface, as GDI draws it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win32/DibPicture.h"

namespace zavelle::platform::win32 {
namespace {

TEST(DibColourTable, EachEntryGoesIntoBlueGreenRedOrder) {
    ColourTable colours{};
    colours[0] = 0x000000;
    colours[1] = 0xFF0000;
    colours[2] = 0x00FF00;
    colours[3] = 0x0000FF;
    colours[253] = 0xFF00FF;
    colours[255] = 0x123456;
    RGBQUAD table[256];
    // A non-zero fill, so that a reserved byte left unwritten shows up in the last check.
    std::memset(table, 0xAB, sizeof table);
    fillColourTable(colours, table);
    struct Case {
        int index;
        BYTE red, green, blue;
    };
    // Colours are 0xRRGGBB, so 0x123456 must give red 0x12, green 0x34 and blue 0x56. The uneven
    // value catches any swapped pair, which pure red or blue alone might not.
    for (const Case c : {Case{0, 0, 0, 0}, Case{1, 255, 0, 0}, Case{2, 0, 255, 0},
                         Case{3, 0, 0, 255}, Case{253, 255, 0, 255}, Case{255, 0x12, 0x34, 0x56}}) {
        EXPECT_EQ(table[c.index].rgbRed, c.red) << c.index;
        EXPECT_EQ(table[c.index].rgbGreen, c.green) << c.index;
        EXPECT_EQ(table[c.index].rgbBlue, c.blue) << c.index;
    }
    for (const RGBQUAD& q : table) EXPECT_EQ(q.rgbReserved, 0);
}

TEST(DibColourTable, TheHeaderIsATopDown256ColourPicture) {
    DibHeader dib;
    fillDibHeader(dib, 440, 330);
    EXPECT_EQ(dib.header.biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(dib.header.biWidth, 440);
    // A negative height means that the first row in memory is the top one. With +330 the picture
    // would be drawn upside down.
    EXPECT_EQ(dib.header.biHeight, -330);
    EXPECT_EQ(dib.header.biPlanes, 1);
    EXPECT_EQ(dib.header.biBitCount, 8);
    EXPECT_EQ(dib.header.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(dib.header.biClrUsed, 256u);
    EXPECT_EQ(dib.header.biClrImportant, 256u);
}

// A 32-bit surface in memory to draw on and read back.
class Surface {
  public:
    // At 32 bits a row needs no padding, so pixel (x, y) is simply at y * width + x. The fill of
    // 0x77 marks pixels that nobody has drawn on.
    Surface(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        // The previous bitmap is kept because the destructor must select it back before deleting
        // ours; a bitmap still selected into a device context cannot be deleted.
        old_ = SelectObject(dc_, bitmap_);
        std::memset(bits_, 0x77, static_cast<std::size_t>(width) * height * 4);
    }
    ~Surface() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    std::uint32_t at(int x, int y) const {
        // GDI may queue drawing calls, so they must be flushed before the bitmap's memory is read
        // directly. The mask drops the top byte, which carries no colour, and leaves 0xRRGGBB as
        // in a ColourTable.
        GdiFlush();
        return static_cast<const std::uint32_t*>(bits_)[y * width_ + x] & 0xFFFFFF;
    }

  private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    void* bits_ = nullptr;
};

TEST(DibPicture, ThePictureIsDrawnThroughItsColoursAtWholeScaleWhateverItsStride) {
    ColourTable colours{};
    // Gives each index a colour of its own, so a wrong index shows. Entry 1 is 0x010203; entry 255
    // would exceed 24 bits and is masked to 0x0100FD.
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<std::uint32_t>(i * 0x010203u) & 0xFFFFFF;
    colours[253] = 0xFF00FF;
    struct Case {
        int width, stride;
    };
    // GDI expects rows padded to four bytes. Width 4 fits as it is, width 3 with stride 3 has
    // unpadded rows, and width 5 with stride 8 has three spare bytes per row.
    for (const Case c : {Case{4, 4}, Case{3, 3}, Case{5, 8}}) {
        const int height = 2;
        // Spare bytes keep 0xEE, an index no picture pixel uses, so padding drawn by mistake has
        // the wrong colour.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.stride) * height, 0xEE);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < c.width; ++x)
                pixels[static_cast<std::size_t>(y * c.stride + x)] =
                    static_cast<std::uint8_t>(y == 1 && x == 0 ? 253 : 10 * y + x + 1);
        Surface surface(20, 10);
        DibPicture picture;
        ASSERT_TRUE(picture.paint(surface.dc(), pixels.data(), c.width, height, c.stride, colours,
                                  1, 2, 2));
        // At scale 2 each source pixel covers a 2 by 2 block, so halving the offsets finds it
        // again: offset (5, 3) comes from source pixel (2, 1).
        for (int y = 0; y < height * 2; ++y)
            for (int x = 0; x < c.width * 2; ++x)
                EXPECT_EQ(surface.at(1 + x, 2 + y),
                          colours[pixels[static_cast<std::size_t>((y / 2) * c.stride + x / 2)]])
                    << "width " << c.width << " at " << x << "," << y;
        EXPECT_EQ(surface.at(0, 0), 0x777777u);  // nothing drawn outside
        // The first column to the right of the picture: for width 5 it fills columns 1 to 10, and
        // column 11 must be untouched.
        EXPECT_EQ(surface.at(1 + 2 * c.width, 2), 0x777777u);
    }
}

TEST(DibPicture, NewColoursForTheSamePictureTakeEffectAtTheNextPaint) {
    ColourTable red{}, blue{};
    red[7] = 0xFF0000;
    blue[7] = 0x0000FF;
    const std::uint8_t pixels[4] = {7, 7, 7, 7};
    Surface surface(4, 4);
    // One object paints twice with the same pixels and size, so a colour table kept from the first
    // paint would still show red.
    DibPicture picture;
    ASSERT_TRUE(picture.paint(surface.dc(), pixels, 4, 1, 4, red, 0, 0, 1));
    EXPECT_EQ(surface.at(3, 0), 0xFF0000u);
    ASSERT_TRUE(picture.paint(surface.dc(), pixels, 4, 1, 4, blue, 0, 0, 1));
    EXPECT_EQ(surface.at(3, 0), 0x0000FFu);
    // Missing pixels, and a stride of 2 for a width of 4, are refused with false.
    EXPECT_FALSE(picture.paint(surface.dc(), nullptr, 4, 1, 4, blue, 0, 0, 1));
    EXPECT_FALSE(picture.paint(surface.dc(), pixels, 4, 1, 2, blue, 0, 0, 1));  // stride < width
}

}  // namespace
}  // namespace zavelle::platform::win32
