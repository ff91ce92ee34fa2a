#pragma once
// The subcommands of zavelle-assets. Each takes the arguments after its name and returns
// the process exit code; errors are printed as one line on stderr.
#include <span>
#include <string_view>

namespace assets {

using Args = std::span<char* const>;

int runInfo(Args args);
int runUnpack(Args args);
int runPack(Args args);
int runMidi(Args args);
int runWave(Args args);

}  // namespace assets
