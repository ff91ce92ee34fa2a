// info FILE: frame count and, per frame, size, escape byte, transparency and run table.
#include <cstdio>
#include <string>

#include "Commands.h"
#include "ContainerFile.h"

namespace assets {

int runInfo(Args args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: zavelle-assets info FILE\n");
        return 2;
    }
    DecodedContainer container;
    std::string error;
    if (!readContainerFile(args[0], container, error)) {
        std::fprintf(stderr, "zavelle-assets: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu frames, %zu bytes\n", args[0], container.frames.size(), container.size);
    for (std::size_t i = 0; i < container.frames.size(); ++i) {
        const DecodedFrame& f = container.frames[i];
        std::printf("frame %zu: %d x %d, escape %u, transparency %s, run table %s\n", i,
                    f.image->width, f.image->height, f.escape,
                    f.image->hasTransparency ? "yes" : "no", f.image->hasSpans() ? "yes" : "no");
    }
    return 0;
}

}  // namespace assets
