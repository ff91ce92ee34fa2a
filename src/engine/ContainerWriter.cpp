#include "engine/ContainerWriter.h"

#include <algorithm>
#include <array>

#include "engine/Image.h"

namespace zavelle::engine {

namespace {

constexpr std::size_t kMaxRun = 255;

// Calls `visit(value, length)` for each maximal run of equal pixels of the whole pixel
// stream (rows are concatenated, as the decoder reads them).
template <typename Visit>
void forEachRun(const Image& frame, Visit visit) {
    bool open = false;
    std::uint8_t value = 0;
    std::size_t length = 0;
    for (std::int32_t y = 0; y < frame.height; ++y) {
        const std::uint8_t* p = frame.row(y);
        for (std::int32_t x = 0; x < frame.width; ++x) {
            if (open && p[x] == value) {
                ++length;
                continue;
            }
            if (open) visit(value, length);
            open = true;
            value = p[x];
            length = 1;
        }
    }
    if (open) visit(value, length);
}

// Bytes for a run of a value other than the escape byte: full items of 255 pixels, then
// the rest as literals or one more item, whichever is shorter.
std::size_t plainCost(std::size_t length) {
    return length / kMaxRun * 3 + std::min<std::size_t>(length % kMaxRun, 3);
}
// Bytes for a run of the escape value itself: items only.
std::size_t escapeCost(std::size_t length) { return (length + kMaxRun - 1) / kMaxRun * 3; }

void putU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

std::size_t encodedDataSize(const Image& frame, std::uint8_t escape) {
    std::size_t total = 1;
    forEachRun(frame, [&](std::uint8_t v, std::size_t n) {
        total += v == escape ? escapeCost(n) : plainCost(n);
    });
    return total;
}

std::uint8_t bestEscape(const Image& frame) {
    std::array<std::int64_t, 256> extra{};
    forEachRun(frame, [&](std::uint8_t v, std::size_t n) {
        extra[v] +=
            static_cast<std::int64_t>(escapeCost(n)) - static_cast<std::int64_t>(plainCost(n));
    });
    // All escapes cost the same except for the runs of their own value.
    return static_cast<std::uint8_t>(std::min_element(extra.begin(), extra.end()) - extra.begin());
}

void appendFrameRecord(const Image& frame, std::uint8_t escape, std::vector<std::uint8_t>& out) {
    static const char magic[8] = {'h', 'g', 'f', '/', 'r', 'l', 'e', 0};
    out.insert(out.end(), magic, magic + 8);
    putU16(out, static_cast<std::uint32_t>(frame.width));
    putU16(out, static_cast<std::uint32_t>(frame.height));
    out.push_back(escape);
    forEachRun(frame, [&](std::uint8_t v, std::size_t n) {
        while (n > 0) {
            if (v != escape && n <= 3) {  // literals are no longer than an item
                out.insert(out.end(), n, v);
                return;
            }
            const std::size_t chunk = std::min(n, kMaxRun);
            out.push_back(escape);
            out.push_back(v);
            out.push_back(static_cast<std::uint8_t>(chunk));
            n -= chunk;
        }
    });
}

std::vector<std::uint8_t> encodeContainer(std::span<const Image* const> frames) {
    std::vector<std::uint8_t> out;
    if (frames.size() > 0xFFFF) return out;
    for (const Image* f : frames)
        if (!f || f->width > 0xFFFF || f->height > 0xFFFF) return out;
    putU16(out, static_cast<std::uint32_t>(frames.size()));
    for (const Image* f : frames) appendFrameRecord(*f, bestEscape(*f), out);
    return out;
}

}  // namespace zavelle::engine
