// unpack FILE PALETTE.bmp DIR: one 8-bit PNG per frame (index 253 transparent).
#include <cstdio>
#include <filesystem>
#include <string>

#include "Commands.h"
#include "PngFile.h"
#include "engine/Image.h"

namespace assets {

// Frames are written in container order and the first failure ends the run with status 1, leaving
// the PNGs finished before it in DIR. A path is printed only after its file is written, so
// standard output lists finished files.
int runUnpack(const Inputs& in) {
    const std::filesystem::path dir(in.out);
    std::error_code ec;
    // A directory that exists already is no error here, so a second run writes into the same
    // place.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "zavelle-assets: cannot create directory %s\n", in.out.c_str());
        return 1;
    }
    std::string error;
    for (std::size_t i = 0; i < in.container.frames.size(); ++i) {
        const zavelle::engine::Image& image = *in.container.frames[i].image;
        // Three digits are a minimum: frame 7 gives frame-007.png, frame 1000 gives
        // frame-1000.png. A 20-digit index still fits, with 30 characters and the closing zero in
        // 32 bytes.
        char name[32];
        std::snprintf(name, sizeof name, "frame-%03zu.png", i);
        const std::string path = (dir / name).string();
        if (image.width == 0 || image.height == 0) {
            std::fprintf(stderr,
                         "zavelle-assets: frame %zu is empty (%d x %d); a PNG cannot hold it\n", i,
                         image.width, image.height);
            return 1;
        }
        if (!zavelle::apps::writeIndexedPng(path, static_cast<std::uint32_t>(image.width),
                                            static_cast<std::uint32_t>(image.height), image.pixels,
                                            static_cast<std::size_t>(image.stride), in.palette,
                                            zavelle::engine::kTransparentIndex, error)) {
            std::fprintf(stderr, "zavelle-assets: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

}  // namespace assets
