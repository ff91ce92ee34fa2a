#pragma once
// Command ids shared by the menu, the panel buttons and the game, and the dispatch table.
#include <cstdint>
#include <span>
#include <string_view>

namespace zavelle {

class Shell;

enum CommandId : std::uint16_t {
    kCmdNewGame = 40001,
    kCmdGameRules = 40002,
    kCmdInfoMaker = 40006,
    kCmdRegister = 40007,
    kCmdClientPage = 40009,
    kCmdMakerPage = 40010,
    kCmdQuit = 40024,
    kCmdEnglish = 40025,
    kCmdSwedish = 40026,
    kCmdStart = 40028,
    kCmdCompetitionInfo = 40030,
    kCmdSendGame = 40031,
    kCmdMusicOn = 40032,
    kCmdMusicOff = 40033,
    kCmdEffectsOn = 40034,
    kCmdEffectsOff = 40035,
    kCmdClientPage2 = 9999,
};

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

}  // namespace zavelle
