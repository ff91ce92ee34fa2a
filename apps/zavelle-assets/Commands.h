#pragma once
// The subcommands of zavelle-assets. main.cpp declares each one's arguments and loads what
// it reads (the container, the palette, the file's bytes) before it runs; a command returns
// the exit status and prints its errors as one line on stderr.
#include <cstdint>
#include <string>
#include <vector>

#include "ContainerFile.h"
#include "engine/Palette.h"

namespace assets {

struct Inputs {
    std::string file;                  // FILE: a container, a MIDI or a WAVE file
    std::string palettePath;           // PALETTE.bmp
    std::string out;                   // unpack's DIR, pack's OUT
    std::vector<std::string> frames;   // pack's FRAME.png...
    DecodedContainer container;        // read from `file` (info, unpack)
    std::vector<std::uint8_t> bytes;   // read from `file` (midi, wave)
    zavelle::engine::Palette palette;  // read from `palettePath` (unpack, pack)
};

int runInfo(const Inputs& in);
int runUnpack(const Inputs& in);
int runPack(const Inputs& in);
int runMidi(const Inputs& in);
int runWave(const Inputs& in);

}  // namespace assets
