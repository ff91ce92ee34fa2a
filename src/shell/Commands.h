#pragma once
// The dispatch table: what the shell does for each command id (ui/CommandIds.h).
#include <cstdint>
#include <span>
#include <string_view>

namespace zavelle::shell {

class Shell;

// The sound switches kept in the program's key (DWORD: 0 off, anything else on; a missing
// value means on).
inline constexpr std::string_view kMusicValue = "music";
inline constexpr std::string_view kEffectsValue = "effects";

struct CommandEntry {
    std::uint16_t id;
    void (*action)(Shell& shell);
};

// Every command the shell acts on; anything else (and 0) does nothing.
std::span<const CommandEntry> commandTable();

}  // namespace zavelle::shell
