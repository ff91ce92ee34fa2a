#pragma once
// A key script for the simulator: one event a line, "FRAME KEY down|up|tap" or
// "FRAME command ID"; '#' starts a comment. Frames are main-loop passes counted from 0.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/ScriptedKeys.h"

namespace zavelle::platform::headless {

struct ScriptEvent {
    enum class Kind { Down, Up, Tap, Command };
    std::uint32_t frame = 0;
    Kind kind = Kind::Down;
    int value = 0;  // the virtual-key code, or the command id
};

class KeyScript {
  public:
    // Parses the whole text; on a bad line returns false with `error` naming the line.
    bool parse(std::string_view text, std::string& error);
    bool load(const std::string& path, std::string& error);

    // Applies every key event due before pass `frame`'s poll (taps pressed at their frame
    // are released before the next one). Commands due at this frame are appended to
    // `commands`.
    void apply(std::uint32_t frame, ScriptedKeys& keys, std::vector<int>& commands);

    const std::vector<ScriptEvent>& events() const { return events_; }

    // "LEFT" -> kKeyLeft ...; -1 when the name is not a key the script knows.
    static int keyCode(std::string_view name);

  private:
    std::vector<ScriptEvent> events_;  // sorted by frame, stable
    std::size_t next_ = 0;
    std::vector<int> tapsToRelease_;
};

}  // namespace zavelle::platform::headless
