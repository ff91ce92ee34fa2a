// zavelle-sim: the real program on the headless backend, for tests and bug reports.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "PngFile.h"
#include "SimOptions.h"
#include "engine/Image.h"
#include "online/OnlineSettings.h"
#include "platform/InternetLibrary.h"
#include "platform/MidiSynth.h"
#include "platform/headless/EventLog.h"
#include "platform/headless/FixedSystemInfo.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/KeyScript.h"
#include "platform/headless/LoggedSettings.h"
#include "platform/headless/RecordedBrowser.h"
#include <nlohmann/json.hpp>

#include "replay/Replayer.h"
#include "shell/Shell.h"
#include "sim/Simulator.h"

#if defined(_WIN32) || defined(__EMSCRIPTEN__)
#include <filesystem>
#include <system_error>

#include "platform/keyfile/KeyFileSettings.h"
#endif
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#ifdef ZAVELLE_SIM_WIN32
#include "platform/win32/Win32SystemInfo.h"
#include "platform/win32/WinInetLibrary.h"
#endif
#elif !defined(__EMSCRIPTEN__)
#include "platform/fluidsynth/FluidSynthMidi.h"
#include "platform/posix/CurlLibrary.h"
#include "platform/posix/FileSettings.h"
#include "platform/posix/SystemInfo.h"
#endif

using namespace zavelle;

namespace {

// What the simulator takes from the system it runs on: the store of --config (the same
// files everywhere), the music's synthesiser, the HTTP library, the program's own file.
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
using SettingsFiles = platform::keyfile::KeyFileSettings;
#else
using SettingsFiles = platform::posix::FileSettings;
#endif

// FluidSynth (a library, no device) where it is built; elsewhere none, and the music is
// silent: said once. The effects are the same samples everywhere.
std::unique_ptr<platform::MidiSynth> makeSynth() {
#if defined(__EMSCRIPTEN__)
    std::cerr << "zavelle-sim: no MIDI synthesiser in WebAssembly: the music is silent, the "
                 "effects sound as on Linux\n";
    return nullptr;
#elif defined(_WIN32)
    std::cerr << "zavelle-sim: no MIDI synthesiser here (FluidSynth is only on Linux): the "
                 "music is silent, the effects sound as on Linux\n";
    return nullptr;
#else
    return std::make_unique<platform::fluidsynth::FluidSynthMidi>(
        audio::SoftwareMixer::kSampleRate);
#endif
}

// Null where the Windows backend is not built: the registration then finds no library.
std::unique_ptr<platform::InternetLibrary> makeInternet() {
#if defined(ZAVELLE_SIM_WIN32)
    return std::make_unique<platform::win32::WinInetLibrary>();
#elif defined(_WIN32) || defined(__EMSCRIPTEN__)
    return nullptr;
#else
    return std::make_unique<platform::posix::CurlLibrary>();
#endif
}

std::string ownFilePath([[maybe_unused]] const char* argv0) {
#if defined(ZAVELLE_SIM_WIN32)
    return platform::win32::Win32SystemInfo().ownFilePath();
#elif defined(_WIN32) || defined(__EMSCRIPTEN__)
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(argv0 ? argv0 : "", ec);
    return ec ? std::string() : path.string();
#else
    return platform::posix::PosixSystemInfo().ownFilePath();
#endif
}

// Installs what the options ask of the headless backend before start-up.
bool configure(sim::Simulator& simulator, const sim::SimConfig& config, std::string& error) {
    if (!config.keysPath.empty()) {
        platform::headless::KeyScript script;
        if (!script.load(config.keysPath, error)) return false;
        simulator.setScript(std::move(script));
    }
    if (!config.dialogsPath.empty() && !simulator.dialogs().load(config.dialogsPath, error))
        return false;
    if (!config.logPath.empty() && !platform::headless::eventLog().open(config.logPath)) {
        error = "cannot write log '" + config.logPath + "'";
        return false;
    }
    return true;
}

// --verify: the proof replayed with the rules alone, the verdict as one JSON object.
int verifyProof(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "zavelle-sim: cannot read the proof '" << path << "'\n";
        return 2;
    }
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
    const replay::ReplayVerdict v = replay::replayProof(bytes);
    nlohmann::ordered_json j;
    j["verdict"] = v.verified ? "verified" : "refused";
    if (!v.verified) {
        j["reason"] = v.reason;
        j["pass"] = v.pass;
    }
    j["score"] = v.score;
    j["bestPass"] = v.bestPass;
    j["passes"] = v.passes;
    j["seed"] = v.seed;
    j["playTimeMs"] = v.playTimeMs;
    j["keyEvents"] = v.keyEvents;
    j["maxKeyEventsPerSecond"] = v.maxKeyEventsPerSecond;
    j["shows"] = v.shows;
    j["days"] = v.days;
    j["quickDialogFrames"] = v.quickDialogFrames;
    j["rulesVersion"] = v.rulesVersion;
    j["buildId"] = v.buildId;
    std::cout << j.dump() << "\n";
    return v.verified ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    sim::SimConfig config;
    CLI::App app(
        "The real program on the headless backend: a virtual clock, scripted keys and "
        "dialog answers.",
        "zavelle-sim");
    sim::addOptions(app, config);
    app.allow_extras();  // reported by parseCommandLine as unknown options
    if (const int status = apps::parseCommandLine(app, argc, argv); status >= 0) return status;
    if (!config.verifyPath.empty()) return verifyProof(config.verifyPath);
    std::string error;

    // Declared first so that it outlives the shut-down, which writes the play time.
    std::unique_ptr<SettingsFiles> fileSettings;
    if (!config.configDir.empty()) fileSettings = std::make_unique<SettingsFiles>(config.configDir);
    // --audio: the mixer and the music rendered 40 ms a pass. Declared before the simulator
    // so that it outlives the program's shut-down.
    std::unique_ptr<platform::MidiSynth> synth;
    std::unique_ptr<platform::headless::HeadlessAudio> audio;
    if (!config.audioPath.empty()) {
        synth = makeSynth();
        audio = std::make_unique<platform::headless::HeadlessAudio>(synth.get());
        audio->output.setRecording(true);
    }
    // --log: settings writes are logged too; declared before the simulator so that the
    // play time written at its shut-down is logged as well.
    platform::headless::LoggedSettings loggedSettings;
    sim::Simulator simulator(config.seed);
    if (audio) audio->install(platform::services());
    if (fileSettings) platform::services().settings = fileSettings.get();
    if (!config.logPath.empty()) {
        loggedSettings.setInner(platform::services().settings);
        platform::services().settings = &loggedSettings;
    }
    // Online: the real HTTP transport, a browser that is only logged, fixed system facts
    // with this program's own file for the checksum.
    const std::unique_ptr<platform::InternetLibrary> internet = makeInternet();
    platform::headless::RecordedBrowser browser;
    browser.setListener([](const std::string& url) {
        platform::headless::eventLog().write(
            platform::headless::LogEntry("browser").add("url", url));
    });
    platform::headless::FixedSystemInfo systemInfo;
    systemInfo.programPath = ownFilePath(argc > 0 ? argv[0] : nullptr);
    platform::services().internet = internet.get();
    platform::services().browser = &browser;
    platform::services().system = &systemInfo;
    for (const std::string& setting : config.settings) {
        std::size_t eq = setting.find('=');
        if (!online::setOnlineOverride(setting.substr(0, eq), setting.substr(eq + 1), &error)) {
            std::cerr << "zavelle-sim: --set " << error << "\n";
            return 2;
        }
    }
    if (!configure(simulator, config, error)) {
        std::cerr << "zavelle-sim: " << error << "\n";
        return 2;
    }

    std::ofstream traceFile;
    std::ostream* trace = nullptr;
    if (config.tracePath == "-") {
#ifdef _WIN32
        // The same bytes as on Linux: no newline translation on standard output.
        std::cout.flush();
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        trace = &std::cout;
    } else if (!config.tracePath.empty()) {
        traceFile.open(config.tracePath, std::ios::binary | std::ios::trunc);
        if (!traceFile) {
            std::cerr << "zavelle-sim: cannot write trace '" << config.tracePath << "'\n";
            return 2;
        }
        trace = &traceFile;
    }

    sim::TraceJson traceWriter;
    simulator.setCaptureFrames(false);  // nothing reads the RGB copy; --png uses the 8-bit picture
    if (!simulator.startUp()) return 1;  // the program could not start; it said why
    for (std::uint32_t pass = 0; pass < config.frames; ++pass) {
        if (!simulator.step()) break;
        if (audio) audio->renderPass();
        if (trace) *trace << traceWriter.line(simulator.snapshot()) << '\n';
        if (!config.pngDir.empty() && pass % config.every == 0 && simulator.picture() &&
            simulator.palette()) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%06u.png", pass);
            const engine::Image& picture = *simulator.picture();
            if (!apps::writeIndexedPng(
                    config.pngDir + name, static_cast<std::uint32_t>(picture.width),
                    static_cast<std::uint32_t>(picture.height), picture.pixels,
                    static_cast<std::size_t>(picture.stride), *simulator.palette(), -1, error)) {
                std::cerr << "zavelle-sim: " << error << "\n";
                return 1;
            }
        }
    }
    if (!config.recordPath.empty()) {
        const std::vector<std::uint8_t> proof = simulator.shell().recorder().proofBytes();
        std::ofstream file(config.recordPath, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(proof.data()),
                   static_cast<std::streamsize>(proof.size()));
        file.close();
        if (!file) {
            std::cerr << "zavelle-sim: cannot write the proof '" << config.recordPath << "'\n";
            return 1;
        }
    }
    simulator.shutDown();
    if (audio && !audio->output.writeRecording(config.audioPath, &error)) {
        std::cerr << "zavelle-sim: cannot write audio: " << error << "\n";
        return 1;
    }
    if (trace) trace->flush();
    if (traceFile.is_open() && !traceFile) {
        std::cerr << "zavelle-sim: failed writing trace '" << config.tracePath << "'\n";
        return 1;
    }
    return 0;
}
