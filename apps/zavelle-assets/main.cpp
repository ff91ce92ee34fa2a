// zavelle-assets: the command-line tool of the asset pipeline.
#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "Commands.h"

namespace {

using assets::Inputs;

// What a command reads before it runs, in this order.
enum Load : unsigned { kContainer = 1, kBytes = 2, kPalette = 4 };

// Ties a subcommand to the inputs it needs and the function that runs it. `loads` is a sum of Load
// bits: unpack has kContainer | kPalette, which is 5. A new command needs its own entry in main's
// list, or it parses but never runs.
struct Command {
    CLI::App* app;
    unsigned loads;
    int (*run)(const Inputs&);
};

// Stops at the first input that fails, with `error` set. For loads 5 it reads the container, skips
// the raw bytes and then reads the palette.
bool load(unsigned loads, Inputs& in, std::string& error) {
    if ((loads & kContainer) && !assets::readContainerFile(in.file, in.container, error))
        return false;
    if ((loads & kBytes) && !assets::readFileBytes(in.file, in.bytes, error)) return false;
    // loadFromBitmap gives only a yes or no, so the message is made here.
    if ((loads & kPalette) && !in.palette.loadFromBitmap(in.palettePath)) {
        error = in.palettePath + ": not an 8-bit bitmap with a colour table";
        return false;
    }
    return true;
}

// The option keeps a reference to `out`, which must live until parsing is over. The empty type
// name keeps CLI11's own type word out of the help.
CLI::Option* addPath(CLI::App* app, const std::string& name, std::string& out,
                     const std::string& help) {
    return app->add_option(name, out, help)->required()->type_name("");
}

}  // namespace

// Parsing fills the paths in `in`, load() reads the files they name, and the command gets the
// result. Subcommands can bind the same fields because one run takes at most one of them.
int main(int argc, char** argv) {
    CLI::App app(
        "The asset pipeline's tool: picture containers, and what the program makes "
        "of a MIDI or WAVE file.",
        "zavelle-assets");
    // Zero subcommands are allowed so that a bare call reaches the help text at the end of main.
    app.require_subcommand(0, 1);
    Inputs in;
    std::vector<Command> commands;

    CLI::App* info = app.add_subcommand(
        "info", "frame count and, per frame, size, escape byte, transparency and run table");
    addPath(info, "FILE", in.file, "a picture container");
    commands.push_back({info, kContainer, assets::runInfo});

    CLI::App* unpack =
        app.add_subcommand("unpack", "one 8-bit PNG per frame (index 253 transparent)");
    addPath(unpack, "FILE", in.file, "a picture container");
    addPath(unpack, "PALETTE.bmp", in.palettePath, "an 8-bit bitmap with the colours");
    addPath(unpack, "DIR", in.out, "where DIR/frame-NNN.png go (made when missing)");
    commands.push_back({unpack, kContainer | kPalette, assets::runUnpack});

    CLI::App* pack = app.add_subcommand(
        "pack",
        "palette PNGs (indices as they are) or RGBA PNGs (palette colours; alpha below "
        "128 is index 253) into a container, checked before it replaces OUT");
    addPath(pack, "PALETTE.bmp", in.palettePath, "an 8-bit bitmap with the colours");
    addPath(pack, "OUT", in.out, "the container to write");
    // The list takes the positional arguments that remain, so it has to be declared after
    // PALETTE.bmp and OUT.
    pack->add_option("FRAME.png", in.frames, "the frames, in order")->required()->type_name("");
    commands.push_back({pack, kPalette, assets::runPack});

    CLI::App* midi = app.add_subcommand(
        "midi", "the music player's stream events of a standard MIDI file: delta ticks, event");
    addPath(midi, "FILE", in.file, "a standard MIDI file");
    commands.push_back({midi, kBytes, assets::runMidi});

    CLI::App* wave = app.add_subcommand(
        "wave", "what the effects' WAVE parser finds: format, channels, rate, bits, data size");
    addPath(wave, "FILE", in.file, "a WAVE file");
    commands.push_back({wave, kBytes, assets::runWave});

    // Unknown commands are left over by the top level and reported by parseCommandLine;
    // the commands themselves refuse what they do not take.
    app.allow_extras();
    for (const Command& c : commands) c.app->allow_extras(false);
    // A negative status means carry on; zero or more is the exit code of a run that ends here.
    if (const int status = zavelle::apps::parseCommandLine(app, argc, argv); status >= 0)
        return status;

    for (const Command& c : commands) {
        if (!c.app->parsed()) continue;
        std::string error;
        if (!load(c.loads, in, error)) {
            std::fprintf(stderr, "zavelle-assets: %s\n", error.c_str());
            return 1;
        }
        return c.run(in);
    }
    // Reached only when no subcommand was given.
    std::fputs(app.help().c_str(), stderr);
    return zavelle::apps::kUsageError;
}
