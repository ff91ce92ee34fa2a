// zavelle-sim: the real program on the headless backend, for tests and bug reports.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "HostParts.h"
#include "PngFile.h"
#include "SimOptions.h"
#include "engine/Image.h"
#include "online/OnlineSettings.h"
#include "online/ScoreRegistration.h"
#include "online/SeedTicket.h"
#include "platform/InternetLibrary.h"
#include "platform/MidiSynth.h"
#include "platform/SettingsBackend.h"
#include "platform/eventlog/EventLog.h"
#include "platform/eventlog/LoggedSettings.h"
#include "platform/headless/FixedSystemInfo.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/KeyScript.h"
#include "platform/headless/MemorySettings.h"
#include "platform/headless/RecordedBrowser.h"
#include <nlohmann/json.hpp>

#include "replay/Replayer.h"
#include "shell/Shell.h"
#include "sim/Simulator.h"

using namespace zavelle;

namespace {

// Installs what the options ask of the headless backend before start-up.
bool configure(sim::Simulator& simulator, const sim::SimConfig& config, std::string& error) {
    if (!config.keysPath.empty()) {
        platform::headless::KeyScript script;
        if (!script.load(config.keysPath, error)) return false;
        simulator.setScript(std::move(script));
    }
    if (!config.dialogsPath.empty() && !simulator.dialogs().load(config.dialogsPath, error))
        return false;
    if (!config.logPath.empty() && !platform::eventlog::eventLog().open(config.logPath)) {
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

    // What the options add to the headless backend, composed here and handed to the
    // simulator, which keeps it in force for its lifetime. Declared before the simulator so
    // that it outlives the program's shut-down (which writes the play time, logged too, and
    // releases the effects the mixer holds).
    // --config: settings in files; otherwise in memory, forgotten at exit.
    std::unique_ptr<platform::SettingsBackend> store =
        config.configDir.empty()
            ? std::make_unique<platform::headless::MemorySettings>()
            : sim::host::makeSettingsFiles(config.configDir);
    // --log: settings writes are logged too.
    platform::eventlog::LoggedSettings loggedSettings(store.get());
    // --audio: the mixer and the music rendered 40 ms a pass.
    std::unique_ptr<platform::MidiSynth> synth;
    std::unique_ptr<platform::headless::HeadlessAudio> audio;
    if (!config.audioPath.empty()) {
        synth = sim::host::makeSynth();
        audio = std::make_unique<platform::headless::HeadlessAudio>(synth.get());
        audio->output.setRecording(true);
    }
    // Online: the real HTTP transport, a browser that is only logged, fixed system facts
    // with this program's own file for the checksum.
    const std::unique_ptr<platform::InternetLibrary> internet = sim::host::makeInternet();
    platform::headless::RecordedBrowser browser;
    browser.setListener([](const std::string& url) {
        platform::eventlog::eventLog().write(
            platform::eventlog::LogEntry("browser").add("url", url));
    });
    platform::headless::FixedSystemInfo systemInfo;
    systemInfo.programPath = sim::host::ownFilePath(argc > 0 ? argv[0] : nullptr);

    platform::Services parts;
    parts.settings = config.logPath.empty() ? store.get() : &loggedSettings;
    if (audio) {
        parts.audioOutput = &audio->output;
        parts.synth = synth.get();
    }
    parts.internet = internet.get();
    parts.browser = &browser;
    parts.system = &systemInfo;
    sim::Simulator simulator(config.seed, parts);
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
        // The same bytes on every platform.
        sim::host::makeStandardOutputBinary();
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
    if (config.ticket) {
        std::optional<online::SeedTicket> ticket = online::TicketRequest::fetch(
            internet.get(), online::onlineSettings(), online::scoreRegistration().userName);
        if (ticket)
            simulator.shell().useSeedTicket(std::move(*ticket));
        else
            std::cerr << "zavelle-sim: no seed ticket from the score server; playing without one\n";
    }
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
