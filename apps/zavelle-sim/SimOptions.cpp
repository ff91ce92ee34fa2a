#include "SimOptions.h"

#include <charconv>

namespace zavelle::sim {

namespace {

bool parseCount(const std::string& text, std::uint32_t& out, std::string& error) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        error = "not a whole number: '" + text + "'";
        return false;
    }
    return true;
}

struct Option {
    const char* name;
    const char* value;  // null: a flag without value
    const char* help;
    bool (*apply)(SimConfig& config, const std::string& value, std::string& error);
};

const Option kOptions[] = {
    {"--seed", "N", "virtual clock start in ms (and so the random seed); default 0",
     [](SimConfig& c, const std::string& v, std::string& e) { return parseCount(v, c.seed, e); }},
    {"--keys", "FILE",
     "key script: 'FRAME KEY down|up|tap', 'FRAME command ID', 'FRAME minimize' or 'FRAME restore' "
     "a line",
     [](SimConfig& c, const std::string& v, std::string&) {
         c.keysPath = v;
         return true;
     }},
    {"--frames", "N", "main-loop passes to run; default 1000",
     [](SimConfig& c, const std::string& v, std::string& e) { return parseCount(v, c.frames, e); }},
    {"--trace", "FILE", "write one JSON object per pass ('-' for standard output)",
     [](SimConfig& c, const std::string& v, std::string&) {
         c.tracePath = v;
         return true;
     }},
    {"--png", "DIR", "write DIR/frame-NNNNNN.png of the presented picture",
     [](SimConfig& c, const std::string& v, std::string&) {
         c.pngDir = v;
         return true;
     }},
    {"--every", "K", "with --png: every K passes; default 1",
     [](SimConfig& c, const std::string& v, std::string& e) {
         if (!parseCount(v, c.every, e)) return false;
         if (c.every == 0) {
             e = "--every must be at least 1";
             return false;
         }
         return true;
     }},
    {"--dialogs", "FILE",
     "dialog answers in order: 'ID type CONTROL TEXT', 'ID press CONTROL', 'box ok|cancel|yes|no'",
     [](SimConfig& c, const std::string& v, std::string&) {
         c.dialogsPath = v;
         return true;
     }},
    {"--log", "FILE", "write one JSON object per dialog, message box, browser open, settings write",
     [](SimConfig& c, const std::string& v, std::string&) {
         c.logPath = v;
         return true;
     }},
    {"--config", "DIR", "keep the settings as key files under DIR (default: in memory)",
     [](SimConfig& c, const std::string& v, std::string& e) {
         if (v.empty()) {
             e = "--config needs a directory";
             return false;
         }
         c.configDir = v;
         return true;
     }},
    {"--set", "NAME=VALUE",
     "an online setting for this run (scoreServer, webServer, redirectServer, fieldKey, "
     "httpLibrary, httpTimeout)",
     [](SimConfig& c, const std::string& v, std::string& e) {
         if (v.find('=') == std::string::npos || v.front() == '=') {
             e = "expected NAME=VALUE";
             return false;
         }
         c.settings.push_back(v);
         return true;
     }},
    {"--audio", "FILE.wav", "write everything played (effects and music) as a WAV, 40 ms a pass",
     [](SimConfig& c, const std::string& v, std::string& e) {
         if (v.empty()) {
             e = "--audio needs a file";
             return false;
         }
         c.audioPath = v;
         return true;
     }},
    {"--help", nullptr, "show this text",
     [](SimConfig& c, const std::string&, std::string&) {
         c.help = true;
         return true;
     }},
};

}  // namespace

bool parseOptions(const std::vector<std::string>& args, SimConfig& config, std::string& error) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        if (std::size_t eq = name.find('='); eq != std::string::npos && name.rfind("--", 0) == 0) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        const Option* option = nullptr;
        for (const Option& o : kOptions)
            if (name == o.name) option = &o;
        if (!option) {
            error = "unknown option '" + name + "'";
            return false;
        }
        if (option->value && !inlineValue) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value (" + option->value + ")";
                return false;
            }
            value = args[++i];
        }
        std::string why;
        if (!option->apply(config, value, why)) {
            error = name + ": " + why;
            return false;
        }
    }
    return true;
}

std::string usageText() {
    std::string text = "usage: zavelle-sim [options]\n";
    for (const Option& o : kOptions) {
        std::string left = std::string("  ") + o.name + (o.value ? std::string(" ") + o.value : "");
        left.resize(std::max<std::size_t>(left.size() + 2, 18), ' ');
        text += left + o.help + "\n";
    }
    return text;
}

}  // namespace zavelle::sim
