#pragma once
// What the simulator takes from the system it runs on, one file a platform (chosen by CMake):
// the store of --config (the same files everywhere), the music's synthesiser, the HTTP
// library, the program's own file, and a standard output that keeps the trace's bytes.
#include <memory>
#include <string>

namespace zavelle::platform {
class InternetLibrary;
class MidiSynth;
class SettingsBackend;
}  // namespace zavelle::platform

namespace zavelle::sim::host {

std::unique_ptr<platform::SettingsBackend> makeSettingsFiles(const std::string& folder);
// Null where there is none: the music is silent then (said here once).
std::unique_ptr<platform::MidiSynth> makeSynth();
// Null where there is none: the registration then finds no library.
std::unique_ptr<platform::InternetLibrary> makeInternet();
std::string ownFilePath(const char* argv0);
// Standard output written byte for byte (no newline translation).
void makeStandardOutputBinary();

}  // namespace zavelle::sim::host
