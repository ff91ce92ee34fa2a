#pragma once
// The simulator's command line: what each option sets, declared on CLI11.
#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace zavelle::sim {

struct SimConfig {
    std::uint32_t seed = 0;       // virtual clock start, ms; also the game's random seed
    std::string keysPath;         // key script
    std::uint32_t frames = 1000;  // main-loop passes to run
    std::string tracePath;        // one JSON object per pass
    std::string pngDir;           // pictures every `every` passes
    std::uint32_t every = 1;
    std::string dialogsPath;            // scripted dialog answers
    std::string logPath;                // event log, one JSON object per event
    std::string configDir;              // settings files; empty: in memory, forgotten at exit
    std::vector<std::string> settings;  // --set NAME=VALUE, in order (online settings)
    std::string audioPath;              // WAV of everything played, 40 ms a pass
    std::string recordPath;             // the proof of the run's score
    std::string verifyPath;             // a proof to replay instead of running the program
    bool ticket = false;                // ask the score server for a seed ticket at start-up
};

// Declares the options on `app`; parsing fills `config` (an option given twice: the last).
void addOptions(CLI::App& app, SimConfig& config);

}  // namespace zavelle::sim
