// The simulator on Linux: file settings, FluidSynth (a library, no device), libcurl.
#include "HostParts.h"

#include "audio/SoftwareMixer.h"
#include "platform/fluidsynth/FluidSynthMidi.h"
#include "platform/posix/CurlLibrary.h"
#include "platform/posix/FileSettings.h"
#include "platform/posix/SystemInfo.h"

namespace zavelle::sim::host {

std::unique_ptr<platform::SettingsBackend> makeSettingsFiles(const std::string& folder) {
    return std::make_unique<platform::posix::FileSettings>(folder);
}

std::unique_ptr<platform::MidiSynth> makeSynth() {
    // The synthesiser runs at the mixer's own rate, so a second of music and a second of effects
    // are the same number of samples.
    return std::make_unique<platform::fluidsynth::FluidSynthMidi>(
        audio::SoftwareMixer::kSampleRate);
}

std::unique_ptr<platform::InternetLibrary> makeInternet() {
    return std::make_unique<platform::posix::CurlLibrary>();
}

std::string ownFilePath(const char*) { return platform::posix::PosixSystemInfo().ownFilePath(); }

// Linux streams make no difference between text and binary, so there is nothing to switch; main
// still calls this for a trace to standard output.
void makeStandardOutputBinary() {}

}  // namespace zavelle::sim::host
