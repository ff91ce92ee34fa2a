// pack PALETTE.bmp OUT FRAME.png...: palette PNGs (indices used as they are) or RGBA PNGs
// (every colour must be a palette entry; alpha below 128 is index 253) into a container.
// The result is decoded back and compared before it replaces OUT.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Commands.h"
#include "PngFile.h"
#include "engine/ContainerWriter.h"
#include "engine/Image.h"

namespace assets {

namespace {

// Resizes `frame` to the picture and fills it with one index per pixel. Indexed pictures are
// copied row by row; RGBA pixels go through a map from colour to index. It stops at the first
// colour missing from the palette, scanning from the top left, and the frame is then only partly
// filled.
bool toFrame(const std::string& path, const zavelle::apps::PngPicture& png,
             const zavelle::engine::Palette& palette, zavelle::engine::Image& frame,
             std::string& error) {
    // A frame record stores width and height in two bytes each.
    if (png.width > 0xFFFF || png.height > 0xFFFF) {
        error = path + ": " + std::to_string(png.width) + " x " + std::to_string(png.height) +
                " is larger than a frame can be (65535 x 65535)";
        return false;
    }
    frame.resize(static_cast<std::int32_t>(png.width), static_cast<std::int32_t>(png.height));
    if (png.indexed) {
        for (std::uint32_t y = 0; y < png.height; ++y)
            std::memcpy(frame.row(static_cast<std::int32_t>(y)),
                        png.pixels.data() + std::size_t{y} * png.width, png.width);
        return true;
    }
    // Exact colours only; the lowest index wins where the palette repeats a colour.
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    // Counts down so that a lower index overwrites a higher one: with the same colour at 7 and 40,
    // 40 is stored first and 7 replaces it.
    for (int i = 255; i >= 0; --i) {
        const auto& e = palette.entries[static_cast<std::size_t>(i)];
        // The key is the colour as 0xRRGGBB, so #102030 is looked up as 0x102030. The lookup below
        // must build it in the same way.
        indexOf[static_cast<std::uint32_t>(e.red) << 16 | e.green << 8 | e.blue] =
            static_cast<std::uint8_t>(i);
    }
    for (std::uint32_t y = 0; y < png.height; ++y) {
        std::uint8_t* out = frame.row(static_cast<std::int32_t>(y));
        for (std::uint32_t x = 0; x < png.width; ++x) {
            const std::uint8_t* p = png.pixels.data() + (std::size_t{y} * png.width + x) * 4;
            // Alpha 127 is transparent and 128 is opaque. The colour of a transparent pixel is not
            // looked up, so it need not be in the palette.
            if (p[3] < 128) {
                out[x] = zavelle::engine::kTransparentIndex;
                continue;
            }
            const auto found =
                indexOf.find(static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
            if (found == indexOf.end()) {
                char colour[16];
                std::snprintf(colour, sizeof colour, "#%02x%02x%02x", p[0], p[1], p[2]);
                error = path + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                        ") has colour " + colour + ", which is not in the palette";
                return false;
            }
            out[x] = found->second;
        }
    }
    return true;
}

// The sizes are compared first, so that both rows are known to hold `width` pixels when memcmp
// runs.
bool samePixels(const zavelle::engine::Image& a, const zavelle::engine::Image& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (std::int32_t y = 0; y < a.height; ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width)) != 0) return false;
    return true;
}

}  // namespace

int runPack(const Inputs& in) {
    // The container's frame count is a 16-bit field, so more frames could not be announced.
    if (in.frames.size() > 0xFFFF) {
        std::fprintf(stderr, "zavelle-assets: %zu frames; a container holds at most 65535\n",
                     in.frames.size());
        return 1;
    }
    std::vector<std::unique_ptr<zavelle::engine::Image>> frames;
    std::string error;
    for (const std::string& path : in.frames) {
        zavelle::apps::PngPicture png;
        auto frame = std::make_unique<zavelle::engine::Image>(0, 0);
        // toFrame runs only if readPng succeeded, so `error` holds the message of the step that
        // failed. One bad picture ends the whole run.
        if (!zavelle::apps::readPng(path, png, error) ||
            !toFrame(path, png, in.palette, *frame, error)) {
            std::fprintf(stderr, "zavelle-assets: %s\n", error.c_str());
            return 1;
        }
        frames.push_back(std::move(frame));
    }
    // The views only borrow the images. `frames` keeps owning them and must outlive the encoding;
    // it is needed again for the comparison below.
    std::vector<const zavelle::engine::Image*> views;
    for (const auto& f : frames) views.push_back(f.get());
    const std::vector<std::uint8_t> bytes = zavelle::engine::encodeContainer(views);

    // Decode the whole result back before anything is written.
    DecodedContainer check;
    // The decoder also rejects trailing bytes, so this confirms that the records fill the data
    // exactly.
    if (!decodeContainerBytes(bytes, check, error)) {
        std::fprintf(stderr,
                     "zavelle-assets: internal error, the packed data does not decode: %s\n",
                     error.c_str());
        return 1;
    }
    // Has to precede the loop, which uses the same index for both lists.
    if (check.frames.size() != frames.size()) {
        std::fprintf(stderr, "zavelle-assets: internal error, %zu frames packed but %zu decoded\n",
                     frames.size(), check.frames.size());
        return 1;
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (!samePixels(*frames[i], *check.frames[i].image)) {
            std::fprintf(stderr,
                         "zavelle-assets: internal error, frame %zu (%s) decodes differently\n", i,
                         in.frames[i].c_str());
            return 1;
        }
    }
    // OUT is first touched here, so the failures above leave an existing file as it was.
    if (!writeFileAtomically(in.out, bytes, error)) {
        std::fprintf(stderr, "zavelle-assets: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu frames, %zu bytes\n", in.out.c_str(), frames.size(), bytes.size());
    return 0;
}

}  // namespace assets
