// Fuzz target: bytes as a simulator key script -> the parser, and a parsed script applied
// pass by pass to the scripted keys: events come in frame order, a bad line is named and
// keeps nothing, every command comes out once, and a tap is let go at the next pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/KeyState.h"
#include "platform/headless/KeyScript.h"
#include "platform/headless/ScriptedKeys.h"

using namespace zavelle::platform;
using namespace zavelle::platform::headless;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    KeyScript script;
    std::string error;
    if (!script.parse(text, error)) {
        if (error.rfind("key script line ", 0) != 0 || !script.events().empty()) __builtin_trap();
        return 0;
    }
    const std::vector<ScriptEvent> events = script.events();
    if (!std::is_sorted(events.begin(), events.end(),
                        [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; }))
        __builtin_trap();
    // The passes that have events, and the one after each.
    std::vector<std::uint32_t> frames;
    for (const ScriptEvent& e : events) {
        frames.push_back(e.frame);
        if (e.frame < UINT32_MAX) frames.push_back(e.frame + 1);
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    ScriptedKeys keys;
    std::vector<int> commands;
    std::size_t expected = 0;
    for (std::uint32_t f : frames) {
        script.apply(f, keys, commands);
        for (const ScriptEvent& e : events) {
            if (e.frame != f) continue;
            if (e.kind == ScriptEvent::Kind::Command) {
                if (commands.at(expected++) != e.value) __builtin_trap();
            } else if (e.value < 0 || e.value > 255) {
                __builtin_trap();
            }
        }
        // A key whose only event this pass was a tap is down now.
        for (const ScriptEvent& e : events) {
            if (e.frame != f || e.kind != ScriptEvent::Kind::Tap) continue;
            bool alone = true;
            for (const ScriptEvent& o : events)
                alone &= !(o.frame == f && o.value == e.value && o.kind == ScriptEvent::Kind::Up);
            if (alone && !keys.isDown(e.value)) __builtin_trap();
        }
    }
    if (commands.size() != expected) __builtin_trap();
    return 0;
}
