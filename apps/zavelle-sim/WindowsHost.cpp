// The simulator on Windows: key files for --config, no synthesiser (the music is silent, the
// effects sound as on Linux), and WinINet and the program's own file from the Windows
// backend where that is built.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "HostParts.h"
#include "platform/InternetLibrary.h"
#include "platform/MidiSynth.h"
#include "platform/keyfile/KeyFileSettings.h"
#ifdef ZAVELLE_SIM_WIN32
#include "platform/win32/Win32SystemInfo.h"
#include "platform/win32/WinInetLibrary.h"
#endif

namespace zavelle::sim::host {

std::unique_ptr<platform::SettingsBackend> makeSettingsFiles(const std::string& folder) {
    return std::make_unique<platform::keyfile::KeyFileSettings>(folder);
}

std::unique_ptr<platform::MidiSynth> makeSynth() {
    std::cerr << "zavelle-sim: no MIDI synthesiser here (FluidSynth is only on Linux): the "
                 "music is silent, the effects sound as on Linux\n";
    return nullptr;
}

std::unique_ptr<platform::InternetLibrary> makeInternet() {
#ifdef ZAVELLE_SIM_WIN32
    return std::make_unique<platform::win32::WinInetLibrary>();
#else
    return nullptr;
#endif
}

std::string ownFilePath([[maybe_unused]] const char* argv0) {
#ifdef ZAVELLE_SIM_WIN32
    return platform::win32::Win32SystemInfo().ownFilePath();
#else
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(argv0 ? argv0 : "", ec);
    return ec ? std::string() : path.string();
#endif
}

void makeStandardOutputBinary() {
    std::cout.flush();
    _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace zavelle::sim::host
