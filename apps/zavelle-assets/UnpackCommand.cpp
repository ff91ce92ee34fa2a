// unpack FILE PALETTE.bmp DIR: one 8-bit PNG per frame (index 253 transparent).
#include <cstdio>
#include <filesystem>
#include <string>

#include "Commands.h"
#include "ContainerFile.h"
#include "Png.h"
#include "engine/Palette.h"

namespace assets {

int runUnpack(Args args) {
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: zavelle-assets unpack FILE PALETTE.bmp DIR\n");
        return 2;
    }
    DecodedContainer container;
    std::string error;
    if (!readContainerFile(args[0], container, error)) {
        std::fprintf(stderr, "zavelle-assets: %s\n", error.c_str());
        return 1;
    }
    zavelle::engine::Palette palette;
    if (!palette.loadFromBitmap(std::string(args[1]))) {
        std::fprintf(stderr, "zavelle-assets: %s: not an 8-bit bitmap with a colour table\n",
                     args[1]);
        return 1;
    }
    const std::filesystem::path dir(args[2]);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "zavelle-assets: cannot create directory %s\n", args[2]);
        return 1;
    }
    for (std::size_t i = 0; i < container.frames.size(); ++i) {
        const zavelle::engine::Image& image = *container.frames[i].image;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%03zu.png", i);
        const std::string path = (dir / name).string();
        if (image.width == 0 || image.height == 0) {
            std::fprintf(stderr,
                         "zavelle-assets: frame %zu is empty (%d x %d); a PNG cannot hold it\n", i,
                         image.width, image.height);
            return 1;
        }
        if (!writeIndexedPng(path, static_cast<std::uint32_t>(image.width),
                             static_cast<std::uint32_t>(image.height), image.pixels,
                             static_cast<std::size_t>(image.stride), palette, error)) {
            std::fprintf(stderr, "zavelle-assets: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}

}  // namespace assets
