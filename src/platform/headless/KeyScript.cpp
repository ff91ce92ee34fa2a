/*
 * Turns the text of a key script into events sorted by frame, then plays them into a ScriptedKeys
 * as the frames advance. load reads a file and hands it to parse, which checks each line and
 * replaces the script held before. apply then moves a cursor through the events, so it has to be
 * called with rising frame numbers and plays an event once. Taps are carried over from one call to
 * the next, which is where they get their release.
 */
#include "platform/headless/KeyScript.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/KeyState.h"

namespace zavelle::platform::headless {

namespace {

// The words are views into the line, so they last only as long as the caller's text. A carriage
// return counts as a blank: "10 LEFT tap\r" gives three words, and scripts with CRLF line ends
// parse.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

template <typename T>
bool number(std::string_view text, T& out) {
    // The whole word has to be the number: "12x" stops early and fails on the end check, and a
    // value too large for T fails through ec.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

int KeyScript::keyCode(std::string_view name) {
    struct Entry {
        std::string_view name;
        int code;
    };
    static constexpr Entry kKeys[] = {
        {"LEFT", kKeyLeft},   {"RIGHT", kKeyRight},  {"UP", kKeyUp}, {"DOWN", kKeyDown},
        {"SPACE", kKeySpace}, {"ENTER", kKeyReturn}, {"F1", kKeyF1},
    };
    // The match is exact, case included, so "left" gives -1.
    for (const Entry& e : kKeys)
        if (e.name == name) return e.code;
    return -1;
}

bool KeyScript::parse(std::string_view text, std::string& error) {
    events_.clear();
    next_ = 0;
    tapsToRelease_.clear();
    std::size_t lineNo = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        // Without a further newline, end becomes text.size() and pos goes one past it, which ends
        // the loop after the last line.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        std::vector<std::string_view> w = words(line);
        if (w.empty()) continue;

        auto fail = [&](const std::string& why) {
            error = "key script line " + std::to_string(lineNo) + ": " + why;
            // Events from the good lines before this one go too, so a bad script is not played in
            // part.
            events_.clear();
            return false;
        };
        ScriptEvent ev;
        if (w.size() != 3) return fail("expected 'FRAME KEY down|up|tap' or 'FRAME command ID'");
        if (!number(w[0], ev.frame)) return fail("bad frame number '" + std::string(w[0]) + "'");
        if (w[1] == "command") {
            unsigned id = 0;
            // The id has to fit 16 bits: 65535 passes, 65536 parses as a number but is refused.
            if (!number(w[2], id) || id > 0xFFFF)
                return fail("bad command id '" + std::string(w[2]) + "'");
            ev.kind = ScriptEvent::Kind::Command;
            ev.value = static_cast<int>(id);
        } else {
            ev.value = keyCode(w[1]);
            if (ev.value < 0)
                return fail("unknown key '" + std::string(w[1]) +
                            "' (LEFT RIGHT UP DOWN SPACE ENTER F1)");
            if (w[2] == "down")
                ev.kind = ScriptEvent::Kind::Down;
            else if (w[2] == "up")
                ev.kind = ScriptEvent::Kind::Up;
            else if (w[2] == "tap")
                ev.kind = ScriptEvent::Kind::Tap;
            else
                return fail("unknown action '" + std::string(w[2]) + "' (down up tap)");
        }
        events_.push_back(ev);
    }
    // Lines may come in any frame order. The sort must be stable so that "10 LEFT down" and "10
    // LEFT up" are played in the order they were written.
    std::stable_sort(events_.begin(), events_.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return true;
}

bool KeyScript::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read key script '" + path + "'";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str(), error);
}

void KeyScript::apply(std::uint32_t frame, ScriptedKeys& keys, std::vector<int>& commands) {
    // Last call's taps are released before new events are played. A key tapped at frames 5 and 6
    // is thus up again before its second press, and press only marks a key that was up.
    for (int vk : tapsToRelease_) keys.release(vk);
    tapsToRelease_.clear();
    // Using <= also plays events of frames that were passed over, instead of stopping at them for
    // good.
    while (next_ < events_.size() && events_[next_].frame <= frame) {
        const ScriptEvent& ev = events_[next_++];
        switch (ev.kind) {
            case ScriptEvent::Kind::Down:
                keys.press(ev.value);
                break;
            case ScriptEvent::Kind::Up:
                keys.release(ev.value);
                break;
            case ScriptEvent::Kind::Tap:
                keys.press(ev.value);
                tapsToRelease_.push_back(ev.value);
                break;
            case ScriptEvent::Kind::Command:
                commands.push_back(ev.value);
                break;
        }
    }
}

}  // namespace zavelle::platform::headless
