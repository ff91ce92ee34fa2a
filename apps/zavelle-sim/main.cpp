// zavelle-sim: the real program on the headless backend, for tests and bug reports.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "PngWriter.h"
#include "SimOptions.h"
#include "online/OnlineSettings.h"
#include "platform/headless/EventLog.h"
#include "platform/headless/LoggedSettings.h"
#include "platform/headless/FixedSystemInfo.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/KeyScript.h"
#include "platform/headless/RecordedBrowser.h"
#include "sim/Simulator.h"
#include "platform/posix/CurlLibrary.h"
#include "platform/posix/FileSettings.h"
#include "platform/fluidsynth/FluidSynthMidi.h"
#include "platform/posix/SystemInfo.h"

using namespace zavelle;

namespace {

// Installs what the options ask of the headless backend before start-up.
bool configure(platform::headless::Simulator& simulator, const sim::SimConfig& config,
               std::string& error) {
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

}  // namespace

int main(int argc, char** argv) {
    sim::SimConfig config;
    std::string error;
    if (!sim::parseOptions(std::vector<std::string>(argv + 1, argv + argc), config, error)) {
        std::cerr << "zavelle-sim: " << error << "\n" << sim::usageText();
        return 2;
    }
    if (config.help) {
        std::cout << sim::usageText();
        return 0;
    }

    // Declared first so that it outlives the shut-down, which writes the play time.
    std::unique_ptr<platform::FileSettings> fileSettings;
    if (!config.configDir.empty())
        fileSettings = std::make_unique<platform::FileSettings>(config.configDir);
    // --audio: the mixer and the music (FluidSynth, a library and no device) rendered 40 ms a
    // pass. Declared before the simulator so that it outlives the program's shut-down.
    std::unique_ptr<platform::FluidSynthMidi> synth;
    std::unique_ptr<platform::HeadlessAudio> audio;
    if (!config.audioPath.empty()) {
        synth = std::make_unique<platform::FluidSynthMidi>(SoftwareMixer::kSampleRate);
        audio = std::make_unique<platform::HeadlessAudio>(synth.get());
        audio->output.setRecording(true);
    }
    // --log: settings writes are logged too; declared before the simulator so that the
    // play time written at its shut-down is logged as well.
    platform::headless::LoggedSettings loggedSettings;
    platform::headless::Simulator simulator(config.seed);
    if (audio) audio->install(platform::services());
    if (fileSettings) platform::services().settings = fileSettings.get();
    if (!config.logPath.empty()) {
        loggedSettings.setInner(platform::services().settings);
        platform::services().settings = &loggedSettings;
    }
    // Online: the real HTTP transport, a browser that is only logged, fixed system facts
    // with this program's own file for the checksum.
    platform::posix::CurlLibrary internet;
    platform::headless::RecordedBrowser browser;
    browser.setListener([](const std::string& url) {
        platform::headless::eventLog().write(
            platform::headless::LogEntry("browser").add("url", url));
    });
    platform::headless::FixedSystemInfo systemInfo;
    systemInfo.programPath = platform::posix::PosixSystemInfo().ownFilePath();
    platform::services().internet = &internet;
    platform::services().browser = &browser;
    platform::services().system = &systemInfo;
    for (const std::string& setting : config.settings) {
        std::size_t eq = setting.find('=');
        if (!setOnlineOverride(setting.substr(0, eq), setting.substr(eq + 1), &error)) {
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
        trace = &std::cout;
    } else if (!config.tracePath.empty()) {
        traceFile.open(config.tracePath, std::ios::binary | std::ios::trunc);
        if (!traceFile) {
            std::cerr << "zavelle-sim: cannot write trace '" << config.tracePath << "'\n";
            return 2;
        }
        trace = &traceFile;
    }

    simulator.setCaptureFrames(false);  // nothing reads the RGB copy; --png uses the 8-bit picture
    simulator.startUp();
    for (std::uint32_t pass = 0; pass < config.frames; ++pass) {
        if (!simulator.step()) break;
        if (audio) audio->renderPass();
        if (trace) *trace << platform::headless::traceJson(simulator.snapshot()) << '\n';
        if (!config.pngDir.empty() && pass % config.every == 0 && simulator.picture() &&
            simulator.palette()) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%06u.png", pass);
            if (!writePalettePng(config.pngDir + name, *simulator.picture(), *simulator.palette(),
                                 error)) {
                std::cerr << "zavelle-sim: " << error << "\n";
                return 1;
            }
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
