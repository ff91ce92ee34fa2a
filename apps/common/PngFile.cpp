/*
 * Reads PNG files into palette indices or RGBA pixels and writes indexed ones. On reading, the
 * whole file is loaded and inspect checks its signature and chunk CRCs before stb decodes
 * anything; for a palette picture stb gets a rebuilt copy in which the red of a pixel is its
 * index. On writing, the rows are compressed into one zlib stream and the chunks are assembled in
 * memory. The target is opened only after that, so refused dimensions or a failed compression
 * leave an existing file as it was.
 */
#include "PngFile.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/Palette.h"

// The one translation unit with the stb implementations. Files are read and written here,
// so stb's own file functions are left out.
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 65535  // a frame's largest side
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace zavelle::apps {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kCompression = 5;  // stb's fastest level; its higher ones save under 1 %
constexpr std::uint8_t kPaletteColourType = 3;

// The CRC-32 that PNG chunks carry, one table lookup per byte. The table is built on the first
// call, its entry n being the remainder for the byte n. Since the value is inverted on entry and
// again on return, an earlier result can be passed as `crc` to continue over more data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t readU32(const std::uint8_t* p) {
    // Big-endian: 00 00 01 2C gives 300. The first bytes are widened before the shift because a
    // byte of 0x80 or more, shifted by 24 as an int, would reach the sign bit.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void appendChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
                 std::size_t size) {
    appendU32(out, static_cast<std::uint32_t>(size));
    // The CRC covers the type and the data but not the length, so the start is taken after the
    // length has been appended. `type` must have four characters; `data` may be null when `size`
    // is 0.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    appendU32(out, crc32(out.data() + start, size + 4));
}

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Walks the chunks up to IEND, checking each one's CRC. For a palette PNG, `recoded` gets the
// same file with a palette whose entry i is (i, 0, 0) and without tRNS, so that the red of
// every decoded pixel is its index; for any other PNG it stays empty.
bool inspect(const std::vector<std::uint8_t>& bytes, bool& indexed,
             std::vector<std::uint8_t>& recoded, std::string& why) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        why = "no PNG signature";
        return false;
    }
    indexed = false;
    recoded.clear();
    std::size_t at = 8;
    for (bool first = true;; first = false) {
        // The smallest chunk has 12 bytes: length, type and CRC around no data. The subtraction
        // cannot wrap, because the check on the chunk length below keeps `at` within the file.
        if (bytes.size() - at < 12) {
            why = "truncated before IEND";
            return false;
        }
        const std::uint32_t length = readU32(&bytes[at]);
        // Compares against what remains instead of adding to `at`, so a huge length cannot
        // overflow the sum.
        if (length > 0x7FFFFFFFu || bytes.size() - at - 12 < length) {
            why = "truncated chunk";
            return false;
        }
        const std::uint8_t* type = &bytes[at + 4];
        if (crc32(type, std::size_t{length} + 4) != readU32(type + 4 + length)) {
            // The type itself may be the damaged part, so it is quoted only when its four bytes
            // are letters.
            const bool named = std::all_of(type, type + 4, [](std::uint8_t c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            });
            why = "CRC error in the chunk " +
                  (named ? std::string(reinterpret_cast<const char*>(type), 4) + " " : "") +
                  "at byte " + std::to_string(at);
            return false;
        }
        const std::size_t next = at + 12 + length;
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) {
                why = "no IHDR chunk first";
                return false;
            }
            // The colour type is byte 9 of the IHDR data, behind width and height (4 bytes each)
            // and the bit depth; the 4 skips the chunk type.
            indexed = type[4 + 9] == kPaletteColourType;
            if (indexed) recoded.assign(kSignature, kSignature + 8);
        }
        if (indexed && std::memcmp(type, "PLTE", 4) == 0) {
            // The ramp has all 256 entries even if the file's palette is shorter, so an index
            // beyond that palette still decodes to itself.
            std::uint8_t ramp[256 * 3] = {};
            for (int i = 0; i < 256; ++i) ramp[i * 3] = static_cast<std::uint8_t>(i);
            appendChunk(recoded, "PLTE", ramp, sizeof ramp);
        } else if (indexed && std::memcmp(type, "tRNS", 4) != 0) {
            // Copied whole, with the length and the CRC that was just verified.
            recoded.insert(recoded.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(next));
        }
        // Whatever follows IEND is ignored.
        if (std::memcmp(type, "IEND", 4) == 0) return true;
        at = next;
    }
}

}  // namespace

bool readPng(const std::string& path, PngPicture& out, std::string& error) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes)) {
        error = "cannot open " + path;
        return false;
    }
    PngPicture picture;
    std::vector<std::uint8_t> recoded;
    std::string why;
    if (!inspect(bytes, picture.indexed, recoded, why)) {
        error = path + ": not a readable PNG (" + why + ")";
        return false;
    }
    const std::vector<std::uint8_t>& decoded = picture.indexed ? recoded : bytes;
    // stb takes the length as an int, so a larger buffer has to be refused before the cast.
    if (decoded.size() > INT_MAX) {
        error = path + ": not a readable PNG (too large)";
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The palette copy is decoded to RGB, of which only the red is kept below; other kinds are
    // brought to RGBA whatever channels they have.
    const int wanted = picture.indexed ? 3 : 4;
    stbi_uc* data = stbi_load_from_memory(decoded.data(), static_cast<int>(decoded.size()), &width,
                                          &height, &channels, wanted);
    if (!data) {
        error = path + ": not a readable PNG (" + stbi_failure_reason() + ")";
        return false;
    }
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    const std::size_t count = std::size_t{picture.width} * picture.height;
    if (picture.indexed) {
        picture.pixels.resize(count);
        for (std::size_t i = 0; i < count; ++i) picture.pixels[i] = data[i * 3];
    } else {
        picture.pixels.assign(data, data + count * 4);
    }
    stbi_image_free(data);
    // `out` changes only here, so a failed read leaves the caller's picture untouched.
    out = std::move(picture);
    return true;
}

bool writeIndexedPng(const std::string& path, std::uint32_t width, std::uint32_t height,
                     const std::uint8_t* pixels, std::size_t stride, const engine::Palette& palette,
                     int transparentIndex, std::string& error) {
    if (!pixels || width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        error =
            path + ": a PNG cannot be " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    // Each row behind its filter byte (0, none: the usual choice for palette pictures).
    if ((std::size_t{width} + 1) * height > INT_MAX) {
        error = path + ": " + std::to_string(width) + " x " + std::to_string(height) +
                " is too large to write";
        return false;
    }
    std::vector<std::uint8_t> rows;
    rows.reserve((std::size_t{width} + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        // `stride` is the distance in bytes between row starts and may exceed `width`; the bytes
        // past `width` are not written.
        const std::uint8_t* row = pixels + stride * y;
        rows.insert(rows.end(), row, row + width);
    }
    int packedSize = 0;
    // The buffer belongs to this function and is released with STBIW_FREE once it has been copied
    // into the IDAT chunk.
    unsigned char* packed =
        stbi_zlib_compress(rows.data(), static_cast<int>(rows.size()), &packedSize, kCompression);
    if (!packed) {
        error = "out of memory writing " + path;
        return false;
    }

    std::vector<std::uint8_t> file(kSignature, kSignature + 8);
    // Width and height go in big-endian: 300 becomes 0, 0, 1, 44. The last three bytes stay zero,
    // which means deflate, the standard filter method and no interlacing.
    std::uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        header[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    header[8] = 8;  // bits per index
    header[9] = kPaletteColourType;
    appendChunk(file, "IHDR", header, sizeof header);
    std::uint8_t colours[256 * 3];
    for (std::size_t i = 0; i < 256; ++i) {
        colours[i * 3] = palette.entries[i].red;
        colours[i * 3 + 1] = palette.entries[i].green;
        colours[i * 3 + 2] = palette.entries[i].blue;
    }
    appendChunk(file, "PLTE", colours, sizeof colours);
    // Index 253 gives 254 alpha bytes, 253 of them 255 and the last 0. An index outside 0..255
    // writes no tRNS chunk at all.
    if (transparentIndex >= 0 && transparentIndex < 256) {
        // Entries past the last one listed are opaque.
        std::uint8_t alpha[256];
        std::memset(alpha, 255, sizeof alpha);
        alpha[transparentIndex] = 0;
        appendChunk(file, "tRNS", alpha, static_cast<std::size_t>(transparentIndex) + 1);
    }
    appendChunk(file, "IDAT", packed, static_cast<std::size_t>(packedSize));
    STBIW_FREE(packed);
    appendChunk(file, "IEND", nullptr, 0);

    std::ofstream outFile(path, std::ios::binary | std::ios::trunc);
    if (outFile)
        outFile.write(reinterpret_cast<const char*>(file.data()),
                      static_cast<std::streamsize>(file.size()));
    // Closing flushes the buffer, so a write error may show only now. A file that could not be
    // opened also arrives here in a failed state, and the one test below covers both.
    outFile.close();
    if (!outFile) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace zavelle::apps
