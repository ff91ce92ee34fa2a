#pragma once
// The program's command ids: what a menu entry or a panel button sends, and what the game
// sends to start play from the title. The shell's dispatch table acts on them.
#include <cstdint>

namespace zavelle::ui {

enum CommandId : std::uint16_t {
    kNoCommand = 0,  // the blank panel button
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
    kCmdFullScreen = 40036,  // full screen on and off (F11)
    kCmdClientPage2 = 9999,
};

}  // namespace zavelle::ui
