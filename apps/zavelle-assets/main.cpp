// zavelle-assets: the command-line tool of the asset pipeline.
#include <cstdio>
#include <cstring>

#include "Commands.h"

namespace {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(assets::Args);
};

// One line per subcommand.
const Command kCommands[] = {
    {"info", "info FILE", assets::runInfo},
    {"unpack", "unpack FILE PALETTE.bmp DIR", assets::runUnpack},
    {"pack", "pack PALETTE.bmp OUT FRAME.png...", assets::runPack},
    {"midi", "midi FILE", assets::runMidi},
    {"wave", "wave FILE", assets::runWave},
};

int usage(FILE* out) {
    std::fprintf(out, "usage: zavelle-assets COMMAND ARGS...\n");
    for (const Command& c : kCommands) std::fprintf(out, "  zavelle-assets %s\n", c.usage);
    return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage(stderr);
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
        return usage(stdout);
    for (const Command& c : kCommands)
        if (std::strcmp(argv[1], c.name) == 0) return c.run(assets::Args(argv + 2, argv + argc));
    std::fprintf(stderr, "zavelle-assets: unknown command '%s'\n", argv[1]);
    return usage(stderr);
}
