/*
 * Fills the 256 colour entries from a computed ramp or from an 8-bit bitmap's colour table. The
 * loaders narrow down from resource id to file name to raw bytes, and loadFromBitmapBytes does all
 * the format checking. Both ways of filling end in rebuild, whose version bump tells the window
 * that the colours changed.
 */
#include "engine/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/Resources.h"
#include "platform/Services.h"

namespace zavelle::engine {

Palette::Palette() { gradient(0, 236, 255, 255, 255, 0, 0, 0); }

void Palette::gradient(int firstIndex, int count, int startRed, int startGreen, int startBlue,
                       int endRed, int endGreen, int endBlue) {
    // A negative count works like its absolute value, and widening first keeps the most negative
    // int from overflowing. A count of 0 writes nothing but still bumps the version.
    const long long n = std::min<long long>(std::llabs(static_cast<long long>(count)), 256);
    if (n > 0) {
        const int start[3] = {startRed & 0xFF, startGreen & 0xFF, startBlue & 0xFF};
        const int end[3] = {endRed & 0xFF, endGreen & 0xFF, endBlue & 0xFF};
        float step[3];
        // Dividing by n rather than n - 1 means the end colour itself is not reached. The
        // constructor's ramp from 255 to 0 over 236 entries steps by about -1.08, so entry 235
        // gets 255 - 253 = 2.
        for (int c = 0; c < 3; ++c)
            step[c] =
                static_cast<float>(static_cast<double>(end[c] - start[c]) / static_cast<double>(n));
        for (long long i = 0; i < n; ++i) {
            const long long index = static_cast<long long>(firstIndex) + i;
            // Indexes below 0 are skipped but still use up ramp steps: with firstIndex -2, entry 0
            // gets the colour of step 2.
            if (index < 0) continue;
            if (index > 255) break;
            std::uint8_t value[3];
            for (int c = 0; c < 3; ++c)
                value[c] = static_cast<std::uint8_t>(
                    start[c] +
                    static_cast<long long>(std::trunc(static_cast<double>(i) * step[c])));
            entries[static_cast<std::size_t>(index)] = {value[0], value[1], value[2], kNoCollapse};
        }
    }
    rebuild();
}

namespace {

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// Every check comes before the first write, so a rejected bitmap leaves both entries and version
// as they were.
bool Palette::loadFromBitmapBytes(const std::uint8_t* bytes, std::size_t size) {
    if (bytes == nullptr) return false;
    std::size_t header = 0;
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') header = 14;  // file form
    if (size < header + 40) return false;
    const std::uint8_t* info = bytes + header;
    const std::uint32_t infoSize = le32(info);
    const std::int32_t width = static_cast<std::int32_t>(le32(info + 4));
    const std::int32_t height = static_cast<std::int32_t>(le32(info + 8));
    const std::uint16_t planes = le16(info + 12);
    const std::uint16_t bitCount = le16(info + 14);
    const std::uint32_t compression = le32(info + 16);
    const std::uint32_t colorsUsed = le32(info + 32);
    // BITMAPINFOHEADER and its later versions only; 8 bits per pixel, palettized.
    if (infoSize < 40 || infoSize > size - header) return false;
    if (width <= 0 || height == 0 || planes != 1 || bitCount != 8) return false;
    if (compression != 0 && compression != 1) return false;  // BI_RGB, BI_RLE8
    if (colorsUsed > 256) return false;
    // A count of 0 in the header stands for the full 256 colours of an 8-bit bitmap.
    const std::size_t tableEntries = colorsUsed == 0 ? 256 : colorsUsed;
    const std::size_t tableOffset = header + infoSize;
    // Dividing the remaining bytes by 4, instead of multiplying the entry count, avoids overflow.
    if (tableEntries == 0 || (size - tableOffset) / 4 < tableEntries) return false;

    const std::uint8_t* table = bytes + tableOffset;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i < tableEntries) {
            const std::uint8_t* quad = table + 4 * i;  // blue, green, red, reserved
            entries[i] = {quad[2], quad[1], quad[0], kNoCollapse};
        } else {
            // A table shorter than 256 blacks out the rest, so no colours of the previous palette
            // survive.
            entries[i] = {0, 0, 0, kNoCollapse};
        }
    }
    rebuild();
    return true;
}

bool Palette::loadFromBitmap(int resourceId) {
    const int id = resourceId & 0xFFFF;
    platform::Resources* resources = platform::services().resources;
    platform::ResourceBlob blob;
    // A resource that is found but malformed also falls through to the file; id 65537 is masked to
    // 1 and tries the file "1".
    if (resources && resources->find(platform::ResourceType::BITMAP, id, blob) &&
        loadFromBitmapBytes(blob.data, blob.size))
        return true;
    return loadFromBitmap(std::to_string(id));
}

bool Palette::loadFromBitmap(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    // Palette carriers are tiny; refuse anything absurdly large instead of reading it.
    constexpr std::size_t kLimit = 16u << 20;
    std::vector<std::uint8_t> bytes;
    char buffer[4096];
    // The last, short block makes read fail, so gcount is checked as well to keep its bytes.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > kLimit) return false;
    }
    return loadFromBitmapBytes(bytes.data(), bytes.size());
}

}  // namespace zavelle::engine
