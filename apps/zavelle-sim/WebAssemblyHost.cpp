// The simulator under node (the WebAssembly build): key files for --config on the real files,
// no synthesiser (the music is silent, the effects sound as on Linux), no HTTP library.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "HostParts.h"
#include "platform/InternetLibrary.h"
#include "platform/MidiSynth.h"
#include "platform/keyfile/KeyFileSettings.h"

namespace zavelle::sim::host {

std::unique_ptr<platform::SettingsBackend> makeSettingsFiles(const std::string& folder) {
    return std::make_unique<platform::keyfile::KeyFileSettings>(folder);
}

std::unique_ptr<platform::MidiSynth> makeSynth() {
    std::cerr << "zavelle-sim: no MIDI synthesiser in WebAssembly: the music is silent, the "
                 "effects sound as on Linux\n";
    return nullptr;
}

std::unique_ptr<platform::InternetLibrary> makeInternet() { return nullptr; }

std::string ownFilePath(const char* argv0) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(argv0 ? argv0 : "", ec);
    return ec ? std::string() : path.string();
}

void makeStandardOutputBinary() {}  // node writes the bytes as they are

}  // namespace zavelle::sim::host
