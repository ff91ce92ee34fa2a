/*
 * Binds each command-line option to a field of the caller's SimConfig. Nothing is parsed here:
 * CLI11 keeps references to the fields and writes them when the app parses, so the config must
 * outlive that. A field whose option is not given keeps its default, and main takes an empty path
 * as "not asked for".
 */
#include "SimOptions.h"

#include "CommandLine.h"

namespace zavelle::sim {

namespace {

// Refuses an empty value with `message`.
CLI::Validator nonEmpty(std::string message) {
    // To CLI11 a returned text is the error and an empty one means accepted. The message is
    // captured by copy because the validator outlives this call.
    return CLI::Validator(
        [message](std::string& value) { return value.empty() ? message : std::string(); }, "");
}

// Returns the option so that a caller can chain a check. Without TakeLast, CLI11 would refuse a
// repeated option; with it, "--keys a --keys b" leaves b.
CLI::Option* addText(CLI::App& app, const std::string& name, std::string& out,
                     const std::string& valueName, const std::string& help) {
    return app.add_option(name, out, help)
        ->type_name(valueName)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

}  // namespace

void addOptions(CLI::App& app, SimConfig& c) {
    apps::addCountOption(app, "--seed", c.seed,
                         "virtual clock start in ms (and so the random seed); default 0");
    addText(app, "--keys", c.keysPath, "FILE",
            "key script: 'FRAME KEY down|up|tap', 'FRAME command ID', 'FRAME minimize' or "
            "'FRAME restore' a line");
    apps::addCountOption(app, "--frames", c.frames, "main-loop passes to run; default 1000");
    addText(app, "--trace", c.tracePath, "FILE",
            "write one JSON object per pass ('-' for standard output)");
    addText(app, "--png", c.pngDir, "DIR", "write DIR/frame-NNNNNN.png of the presented picture");
    // main computes pass % every, so 0 must not get through; with K = 3, passes 0, 3 and 6 are
    // written.
    apps::addCountOption(app, "--every", c.every, "with --png: every K passes; default 1", "K", 1);
    addText(app, "--dialogs", c.dialogsPath, "FILE",
            "dialog answers in order: 'ID type CONTROL TEXT', 'ID press CONTROL', "
            "'box ok|cancel|yes|no'");
    addText(app, "--log", c.logPath, "FILE",
            "write one JSON object per dialog, message box, browser open, settings write");
    // An empty directory would pass for no --config at all, and the settings would silently stay
    // in memory.
    addText(app, "--config", c.configDir, "DIR",
            "keep the settings as key files under DIR (default: in memory)")
        ->check(nonEmpty("--config needs a directory"));
    app.add_option("--set", c.settings,
                   "an online setting for this run (scoreServer, webServer, redirectServer, "
                   "fieldKey, httpLibrary, httpTimeout); repeatable")
        ->type_name("NAME=VALUE")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false)  // one value after each --set
        ->check(CLI::Validator(
            [](std::string& value) {
                // main splits at the first '=' and relies on finding one: "a=b=c" gives a and
                // "b=c", "a=" passes with an empty value, "=b" is refused. Testing npos first
                // keeps front() off an empty string.
                return value.find('=') == std::string::npos || value.front() == '='
                           ? std::string("expected NAME=VALUE")
                           : std::string();
            },
            ""));
    addText(app, "--audio", c.audioPath, "FILE.wav",
            "write everything played (effects and music) as a WAV, 40 ms a pass")
        ->check(nonEmpty("--audio needs a file"));
    addText(app, "--record", c.recordPath, "FILE",
            "write the proof of the run (what the rules consumed, the state hashes and the "
            "best score) as a registration sends it; docs/proof-format.md")
        ->check(nonEmpty("--record needs a file"));
    // main returns straight after the replay, so options given beside this one have no effect; an
    // empty path would start a normal run instead.
    addText(app, "--verify", c.verifyPath, "FILE",
            "replay the proof in FILE with the rules alone and print the verdict as JSON "
            "(exit status 0 verified, 1 refused); nothing else runs")
        ->check(nonEmpty("--verify needs a file"));
    app.add_flag("--ticket", c.ticket,
                 "ask the score server for a seed ticket once started (waiting for its answer, "
                 "so the run does not depend on timing) and apply it at the first game's start; "
                 "without an answer the run plays without one");
}

}  // namespace zavelle::sim
