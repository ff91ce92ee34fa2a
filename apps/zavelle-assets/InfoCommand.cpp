// info FILE: frame count and, per frame, size, escape byte, transparency and run table.
#include <cstdio>

#include "Commands.h"

namespace assets {

int runInfo(const Inputs& in) {
    std::printf("%s: %zu frames, %zu bytes\n", in.file.c_str(), in.container.frames.size(),
                in.container.size);
    for (std::size_t i = 0; i < in.container.frames.size(); ++i) {
        const DecodedFrame& f = in.container.frames[i];
        std::printf("frame %zu: %d x %d, escape %u, transparency %s, run table %s\n", i,
                    f.image->width, f.image->height, f.escape,
                    f.image->hasTransparency ? "yes" : "no", f.image->hasSpans() ? "yes" : "no");
    }
    return 0;
}

}  // namespace assets
