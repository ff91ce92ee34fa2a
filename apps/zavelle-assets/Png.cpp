/*
 * Reads and writes PNG files through libpng, with index bytes for palette pictures and RGBA for
 * the others. Both functions open the file, create the libpng structs, mark the return point with
 * setjmp and only then make the calls that can fail. Such a failure reaches onError, which keeps
 * the message and jumps back to the setjmp branch, where the structs are destroyed and the error
 * is reported. The order matters, since a jump needs a return point that has already been set.
 */
#include "Png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace assets {

namespace {

// unique_ptr calls the deleter only for a non-null pointer, so a failed fopen does not reach
// fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp; the message is kept here. Everything that must survive
// the jump lives in heap objects created before setjmp.
struct PngErrors {
    std::string message;
};

// libpng requires that an error handler does not return, so this ends in the jump. The error
// pointer is the PngErrors object passed when the struct was created.
void onError(png_structp png, png_const_charp message) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    if (errors) errors->message = message ? message : "libpng error";
    png_longjmp(png, 1);
}

// Takes the place of libpng's default handler, which prints to stderr; decoding goes on after a
// warning.
void onWarning(png_structp, png_const_charp) {}

constexpr std::uint32_t kMaxSide = 65535;

}  // namespace

bool readPng(const std::string& path, PngPicture& out, std::string& error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    auto errors = std::make_unique<PngErrors>();
    auto picture = std::make_unique<PngPicture>();
    auto rows = std::make_unique<std::vector<png_bytep>>();
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, errors.get(), onError, onWarning);
    if (!png) {
        error = "out of memory reading " + path;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when called directly and non-zero after a jump, so this branch serves both
    // a failed allocation and any later libpng error. In the first case the message is still
    // empty.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        error = path + ": not a readable PNG (" + errors->message + ")";
        return false;
    }
    png_init_io(png, file.get());
    // Must be set before png_read_info, which reads the dimensions and checks them against these
    // limits.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    picture->width = width;
    picture->height = height;
    picture->indexed = colorType == PNG_COLOR_TYPE_PALETTE;
    if (picture->indexed) {
        // Spreads packed indices to one byte each without scaling them: a 4-bit index 9 stays 9.
        if (bitDepth < 8) png_set_packing(png);
    } else {
        if (bitDepth == 16) png_set_strip_16(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        if (bitDepth < 8) png_set_expand(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        // Adds an opaque alpha byte after blue when the file has no alpha channel. If tRNS has
        // already supplied one, the filler has no effect.
        if (!(colorType & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(png);
    // Applies the transformations chosen above to `info`; the row size asked for next would
    // otherwise describe the file's own layout.
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const std::size_t expected = static_cast<std::size_t>(width) * (picture->indexed ? 1 : 4);
    // A row 100 pixels wide must be 100 bytes indexed or 400 as RGBA. Raising the mismatch through
    // png_error sends it down the same cleanup path.
    if (rowBytes != expected) png_error(png, "unsupported pixel layout");
    picture->pixels.resize(rowBytes * height);
    rows->resize(height);
    // The pointers lead into `pixels`, so they are taken after its resize, which may move the
    // buffer.
    for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = picture->pixels.data() + rowBytes * y;
    png_read_image(png, rows->data());
    // Reads on to the end of the file's chunks, so damage after the pixel data can still fail the
    // read.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    out = std::move(*picture);
    return true;
}

bool writeIndexedPng(const std::string& path, std::uint32_t width, std::uint32_t height,
                     const std::uint8_t* pixels, std::size_t stride,
                     const zavelle::engine::Palette& palette, std::string& error) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = "cannot create " + path;
        return false;
    }
    auto errors = std::make_unique<PngErrors>();
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, errors.get(), onError, onWarning);
    if (!png) {
        error = "out of memory writing " + path;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = path + ": cannot write PNG (" + errors->message + ")";
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {palette.entries[i].red, palette.entries[i].green, palette.entries[i].blue};
    png_set_PLTE(png, info, colours, 256);
    png_byte alpha[256];
    for (int i = 0; i < 256; ++i) alpha[i] = i == 253 ? 0 : 255;
    // 254 entries cover the indices 0 to 253, so the last one written is the transparent one.
    png_set_tRNS(png, info, alpha, 254, nullptr);  // entries past 253 are opaque by default
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels + stride * y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The deleter ignores the result of fclose, so the buffer is flushed here, where a full disk
    // can still be reported.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace assets
