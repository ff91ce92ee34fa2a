#include "engine/Image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/ByteReader.h"

namespace zavelle::engine {

Image::Image() { resize(16, 16); }

Image::Image(std::int32_t width, std::int32_t height) { resize(width, height); }

Image::~Image() = default;

void Image::dropPixels() {
    storage_.reset();
    pixels = nullptr;
    ownsPixels = false;
    rowBuffer.clear();
    rowBuffer.shrink_to_fit();
    for (auto& mask : coverageMasks) {
        mask.clear();
        mask.shrink_to_fit();
    }
    spans.clear();
    spans.shrink_to_fit();
}

void Image::setGeometry(std::int32_t w, std::int32_t h, std::int32_t s) {
    width = w;
    height = h;
    stride = s;
    pixelCount = w * h;
    rowBuffer.assign(static_cast<std::size_t>(s), 0);
    hotspotX = w / 2;
    hotspotY = h / 2;
    bounds = PixelRect{0, 0, w - 1, h - 1};
    hasTransparency = false;
}

void Image::resize(std::int32_t w, std::int32_t h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    dropPixels();
    std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (count > static_cast<std::size_t>(INT32_MAX)) w = h = 0, count = 0;  // pixelCount is 32-bit
    if (count > 0) {
        // Zeroed, so that a picture not yet drawn is the same on every run.
        storage_ = std::make_unique<std::uint8_t[]>(count);
        pixels = storage_.get();
        ownsPixels = true;
    }
    setGeometry(w, h, w);
}

void Image::adoptPixels(std::uint8_t* memory, std::int32_t w, std::int32_t h, std::int32_t s) {
    dropPixels();
    w = std::max(w, 0);
    h = std::max(h, 0);
    s = std::max(s, w);
    pixels = memory;
    setGeometry(w, h, s);
}

namespace {

// Bytes a run-length stream of `needed` pixels takes from `data`, or 0 when it is cut short.
// Fills `out` when it is not null.
std::size_t runLengthDecode(const std::uint8_t* data, std::size_t size, std::size_t needed,
                            std::uint8_t* out) {
    if (size == 0) return 0;
    const std::uint8_t escape = data[0];
    std::size_t pos = 1;
    std::size_t produced = 0;
    while (produced < needed) {
        if (pos >= size) return 0;
        const std::uint8_t b = data[pos++];
        if (b != escape) {
            if (out) out[produced] = b;
            ++produced;
            continue;
        }
        if (size - pos < 2) return 0;
        const std::uint8_t value = data[pos];
        const std::size_t count = std::min<std::size_t>(data[pos + 1], needed - produced);
        pos += 2;
        if (out) std::memset(out + produced, value, count);
        produced += count;
    }
    return pos;
}

}  // namespace

bool Image::decodeFrame(ByteReader& reader) {
    if (!reader.matchString("hgf/rle")) return false;
    const std::int32_t w = reader.readU16BE();
    const std::int32_t h = reader.readU16BE();
    if (reader.atEnd) return false;
    const std::size_t needed = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (needed > static_cast<std::size_t>(INT32_MAX)) return false;
    // First a dry run: a truncated record is refused before anything is allocated, which
    // also bounds the allocation by what the remaining bytes can encode.
    const std::size_t used = runLengthDecode(reader.here(), reader.remaining(), needed, nullptr);
    if (used == 0) return false;
    resize(w, h);
    runLengthDecode(reader.here(), reader.remaining(), needed, pixels);
    reader.skip(static_cast<std::uint32_t>(used));
    scanTransparency();
    return true;
}

void Image::scanTransparency() {
    hasTransparency = false;
    if (!pixels) return;  // an empty picture
    for (std::int32_t y = 0; y < height && !hasTransparency; ++y)
        hasTransparency = std::memchr(row(y), kTransparentIndex, static_cast<std::size_t>(width));
}

void Image::fill(std::uint8_t index) {
    if (!pixels) return;
    for (std::int32_t y = 0; y < height; ++y)
        std::memset(row(y), index, static_cast<std::size_t>(width));
}

void Image::buildSpans() {
    spans.clear();
    if (!pixels) return;  // an empty picture has nothing to run through
    // Pass 0 counts, pass 1 fills.
    std::size_t total = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            if (total > static_cast<std::size_t>(pixelCount / 4)) return;
            spans.reserve(total);
        }
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* p = row(y);
            std::int32_t x = 0;
            bool transparent = true;
            while (x < width || transparent) {
                std::int32_t start = x;
                while (x < width && (p[x] == kTransparentIndex) == transparent) ++x;
                if (pass == 0)
                    ++total;
                else
                    spans.push_back(x - start);
                transparent = !transparent;
                if (x >= width) break;
            }
        }
    }
}

void Image::buildMasks() {
    const std::size_t rowBytes = static_cast<std::size_t>(maskRowBytes());
    for (int k = 0; k < 8; ++k) {
        auto& mask = coverageMasks[k];
        mask.assign(rowBytes * static_cast<std::size_t>(height), 0);
        for (std::int32_t y = 0; y < height && pixels; ++y) {
            const std::uint8_t* p = row(y);
            std::uint8_t* m = mask.data() + rowBytes * static_cast<std::size_t>(y);
            for (std::int32_t x = k; x < width; ++x)
                if (p[x] != kTransparentIndex)
                    m[(x - k) / 8] |= static_cast<std::uint8_t>(1u << ((x - k) % 8));
        }
    }
}

namespace {

struct Clip {
    std::int32_t col0, col1, row0, row1;  // visible source columns and rows, end exclusive
};

bool clipTo(const Image& dst, const Image& src, std::int32_t x, std::int32_t y, Clip& c) {
    if (!dst.pixels || !src.pixels) return false;
    const std::int64_t x64 = x, y64 = y;
    if (y64 >= dst.height || x64 >= dst.width || y64 + src.height < 0 || x64 + src.width < 0)
        return false;
    c.col0 = static_cast<std::int32_t>(std::max<std::int64_t>(0, -x64));
    c.col1 = static_cast<std::int32_t>(std::min<std::int64_t>(src.width, dst.width - x64));
    c.row0 = static_cast<std::int32_t>(std::max<std::int64_t>(0, -y64));
    c.row1 = static_cast<std::int32_t>(std::min<std::int64_t>(src.height, dst.height - y64));
    return c.col0 < c.col1 && c.row0 < c.row1;
}

}  // namespace

void Image::copyOpaque(const Image& source, std::int32_t x, std::int32_t y) {
    Clip c;
    if (!clipTo(*this, source, x, y, c)) return;
    const std::size_t n = static_cast<std::size_t>(c.col1 - c.col0);
    const std::int32_t rows = c.row1 - c.row0;
    std::uint8_t* to = row(y + c.row0) + x + c.col0;
    const std::uint8_t* from = source.row(c.row0) + c.col0;
    if (&source == this) {  // may overlap
        for (std::int32_t r = 0; r < rows; ++r)
            std::memmove(to + r * stride, from + r * source.stride, n);
        return;
    }
    if (static_cast<std::size_t>(stride) == n && static_cast<std::size_t>(source.stride) == n) {
        std::memcpy(to, from, n * static_cast<std::size_t>(rows));  // contiguous rows: one block
        return;
    }
    for (std::int32_t r = 0; r < rows; ++r)
        std::memcpy(to + r * stride, from + r * source.stride, n);
}

namespace {

// Copies one opaque run between different images. Short runs are the common case in
// sprites; fixed-size (possibly overlapping) copies avoid a library call for each.
inline void copyRun(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    if (n >= 256) {
        std::memcpy(d, s, n);
    } else if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(d + i, s + i, 16);
        std::memcpy(d + n - 16, s + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + n - 4, s + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
    }
}

// Copies the pixels of one row segment that are not 253, eight at a time without branches:
// each group is blended into the destination through a mask of its opaque bytes.
void copyKeyed(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    constexpr std::uint64_t kKey = kOnes * kTransparentIndex;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v, old;
        std::memcpy(&v, s + i, 8);
        std::memcpy(&old, d + i, 8);
        const std::uint64_t x = v ^ kKey;                                  // 0 where transparent
        const std::uint64_t opaque = (((x & kLow7) + kLow7) | x) & kHigh;  // high bit where not
        const std::uint64_t mask = (opaque >> 7) * 0xFF;
        const std::uint64_t out = (v & mask) | (old & ~mask);
        std::memcpy(d + i, &out, 8);
    }
    for (; i < n; ++i)
        if (s[i] != kTransparentIndex) d[i] = s[i];
}

// The start of the next row's runs in a run table.
const std::int32_t* skipRow(const std::int32_t* run, std::int32_t width) {
    std::int32_t col = 0;
    for (;;) {
        col += *run++;  // transparent
        if (col >= width) return run;
        col += *run++;  // opaque
        if (col >= width) return run;
    }
}

}  // namespace

void Image::blit(const Image& source, std::int32_t x, std::int32_t y) {
    if (!source.hasTransparency) {
        copyOpaque(source, x, y);
        return;
    }
    Clip c;
    if (!clipTo(*this, source, x, y, c)) return;
    if (!source.hasSpans() || &source == this) {
        for (std::int32_t r = c.row0; r < c.row1; ++r)
            copyKeyed(row(y + r) + (x + c.col0), source.row(r) + c.col0,
                      static_cast<std::size_t>(c.col1 - c.col0));
        return;
    }
    // Through the run table: block-copy the opaque runs, walking the table straight through
    // (rows above the top edge are walked past; clipping at the bottom stops early).
    const std::int32_t* run = source.spans.data();
    const std::int32_t w = source.width;
    for (std::int32_t r = 0; r < c.row0; ++r) run = skipRow(run, w);
    if (c.col0 == 0 && c.col1 == w) {  // whole rows
        for (std::int32_t r = c.row0; r < c.row1; ++r) {
            const std::uint8_t* s = source.row(r);
            std::uint8_t* d = row(y + r) + x;
            std::int32_t col = 0;
            for (;;) {
                col += *run++;  // transparent
                if (col >= w) break;
                const std::int32_t n = *run++;  // opaque
                copyRun(d + col, s + col, static_cast<std::size_t>(n));
                col += n;
                if (col >= w) break;
            }
        }
        return;
    }
    // Cut at the left or right edge: each opaque run is copied where it meets the visible
    // columns [col0, col1). Destination columns are x + source column, at least 0 there.
    for (std::int32_t r = c.row0; r < c.row1; ++r) {
        const std::uint8_t* s = source.row(r);
        std::uint8_t* d = row(y + r);
        std::int32_t col = 0;
        for (;;) {
            col += *run++;  // transparent
            if (col >= w) break;
            const std::int32_t end = col + *run++;  // opaque
            const std::int32_t from = std::max(col, c.col0);
            const std::int32_t to = std::min(end, c.col1);
            if (from < to) copyRun(d + (x + from), s + from, static_cast<std::size_t>(to - from));
            col = end;
            if (col >= w) break;
        }
    }
}

}  // namespace zavelle::engine
