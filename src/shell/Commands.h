#pragma once
// The dispatch table: what the shell does for each command id (ui/CommandIds.h).
#include <cstdint>
#include <span>

namespace zavelle::shell {

class Shell;

struct CommandEntry {
    std::uint16_t id;
    void (*action)(Shell& shell);
};

// Every command the shell acts on; anything else (and 0) does nothing.
std::span<const CommandEntry> commandTable();

}  // namespace zavelle::shell
