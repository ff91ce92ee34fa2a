/*
 * Turns an 8-bit picture and its palette into an indexed PNG through libpng, row by row. The
 * picture is checked before the file is opened, so an empty one does not create or truncate
 * anything. The header, the 256 colours and the rows then follow in the order PNG needs.
 */
#include "PngWriter.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "engine/Image.h"
#include "engine/Palette.h"

namespace zavelle {

bool writePalettePng(const std::string& path, const engine::Image& image,
                     const engine::Palette& palette, std::string& error) {
    if (!image.pixels || image.width <= 0 || image.height <= 0) {
        error = "no picture to write";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write '" + path + "'";
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Takes null pointers too, so one clean-up serves whichever allocation failed.
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = "out of memory writing '" + path + "'";
        return false;
    }
    // Returns 0 when first passed; a libpng error in the calls below jumps back here with another
    // value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = "failed writing '" + path + "'";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i].red = palette.entries[static_cast<std::size_t>(i)].red;
        colours[i].green = palette.entries[static_cast<std::size_t>(i)].green;
        colours[i].blue = palette.entries[static_cast<std::size_t>(i)].blue;
    }
    png_set_PLTE(png, info, colours, 256);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.row(y)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing writes out what is still buffered, so a full disk may show up only here.
    const bool closed = std::fclose(file) == 0;
    if (!closed) error = "failed writing '" + path + "'";
    return closed;
}

}  // namespace zavelle
