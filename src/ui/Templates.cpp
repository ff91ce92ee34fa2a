/*
 * Holds the main menu and the dialogs as constant tables that point to one another: menu bar rows
 * name their drop-downs, and dialog rows name their control lists. The two functions at the end
 * hand out the menu and a dialog chosen by id. The tables last for the whole run, so callers may
 * keep the pointers and references they get.
 */
#include "ui/Templates.h"

#include "ui/CommandIds.h"

namespace zavelle::ui {

namespace {

// The templates are written in the seam's own vocabulary.
using namespace platform;

// Rows that give only a text and a command leave the remaining fields at their defaults, which
// makes them entries with no sub-entries.
constexpr MenuItemTemplate kGameItems[] = {
    {"[mnu_game_new]", kCmdNewGame},
    {"[mnu_game_start]", kCmdStart},
    {"[mnu_game_fullscreen]", kCmdFullScreen},
    {"[mnu_game_quit]", kCmdQuit},
};
constexpr MenuItemTemplate kInfoItems[] = {
    {"[mnu_info_gamerules]", kCmdGameRules},
    {"[mnu_info_compoinfo]", kCmdCompetitionInfo},
    {"[mnu_info_ovuno]", kCmdInfoMaker},
};
constexpr MenuItemTemplate kInternetItems[] = {
    {"[mnu_inet_reg]", kCmdRegister},
    {"[mnu_inet_send]", kCmdSendGame},
    {"[mnu_inet_ovuno]", kCmdMakerPage},
    {"[mnu_inet_client]", kCmdClientPage},
};
// The empty braces stand where a heading has its drop-down, and are needed to reach the radio
// group behind them. Two groups share this drop-down: MenuModel::check() on an effects entry
// compares groups and so leaves the music marks alone.
constexpr MenuItemTemplate kSettingsItems[] = {
    {"[mnu_settings_mus_on]", kCmdMusicOn, false, {}, kMusicGroup},
    {"[mnu_settings_mus_off]", kCmdMusicOff, false, {}, kMusicGroup},
    {"[mnu_settings_sfx_on]", kCmdEffectsOn, false, {}, kEffectsGroup},
    {"[mnu_settings_sfx_off]", kCmdEffectsOff, false, {}, kEffectsGroup},
};
constexpr MenuItemTemplate kLanguageItems[] = {
    {"[mnu_lang_eng]", kCmdEnglish, false, {}, kLanguageGroup},
    {"[mnu_lang_swe]", kCmdSwedish, false, {}, kLanguageGroup},
};
// The 0 of a heading is never used as a command, because MenuModel copies ids only from entries
// without sub-entries. The blank entry must stay exactly one space: MenuModel::translate()
// compares with that text, and any other would be looked up as a key.
constexpr MenuItemTemplate kMenuBar[] = {
    {"[mnu_game]", 0, false, kGameItems},     {"[mnu_info]", 0, false, kInfoItems},
    {"[mnu_inet]", 0, false, kInternetItems}, {"[mnu_settings]", 0, false, kSettingsItems},
    {" ", kPlaceholderItemId, true},          {"[mnu_lang]", 0, false, kLanguageItems},
};
constexpr MenuTemplate kMainMenu{kMainMenuId, kMenuBar};

using enum ControlKind;

// The information dialog: a heading (title) and a long scrolling text.
constexpr ControlTemplate kInfoControls[] = {
    {1007, Edit, 7, 7, 263, 84, "", kMultiLine | kReadOnly | kVScroll | kTabStop},
    {kIdOk, DefaultPushButton, 111, 108, 50, 14, "[ok]", kTabStop},
};
// The register-score question.
constexpr ControlTemplate kQueryControls[] = {
    {1009, Static, 7, 7, 168, 47, ""},
    {kIdYes, DefaultPushButton, 26, 64, 50, 14, "[yes]", kTabStop},
    {kIdNo, PushButton, 101, 64, 50, 14, "[no]", kTabStop},
};
// The score registration.
constexpr ControlTemplate kRegistrationControls[] = {
    {1010, Static, 7, 7, 225, 65, "Static"},
    {1006, GroupBox, 7, 75, 225, 29, "Anv\xe4ndernamn / Username (e-mail)"},
    {1003, Edit, 11, 85, 215, 12, "", kBorder | kTabStop | kAutoHScroll},
    {1008, GroupBox, 7, 106, 225, 31, "L\xf6senord / Password"},
    {1004, Edit, 12, 117, 215, 12, "", kBorder | kTabStop | kAutoHScroll | kPassword},
    // Why the last try got no usable answer (empty until then).
    {1011, Static, 7, 139, 225, 9, ""},
    {kIdOk, DefaultPushButton, 7, 150, 71, 14, "[ok]", kTabStop},
    {kIdCancel, PushButton, 84, 150, 71, 14, "[cancel]", kTabStop},
    {1002, PushButton, 161, 150, 71, 14, "[new user]", kTabStop},
};
// Sending the game to a friend.
constexpr ControlTemplate kSendGameControls[] = {
    {1019, Static, 7, 7, 172, 66, "[sendgame_body]"},
    {1015, GroupBox, 7, 77, 172, 28, "[sendgame_sender]"},
    {1014, Edit, 13, 88, 160, 12, "", kBorder | kTabStop | kAutoHScroll},
    {1016, GroupBox, 7, 109, 172, 28, "[sendgame_recipient]"},
    {1017, Edit, 13, 120, 160, 12, "", kBorder | kTabStop | kAutoHScroll},
    {kIdOk, DefaultPushButton, 29, 146, 50, 14, "[sendgame_send]", kTabStop},
    {kIdCancel, PushButton, 108, 146, 50, 14, "[cancel]", kTabStop},
};

constexpr const char* kFont = "MS Sans Serif";

// Each size has to hold the controls of its list. In the information dialog the text box ends at 7
// + 263 = 270 of 277 across, and the button at 108 + 14 = 122 of 127 down; a control moved or
// enlarged may need a larger dialog.
constexpr DialogTemplate kDialogs[] = {
    {kInfoDialogId, "", kFont, 8, 277, 127, true, kInfoControls},
    {kRegistrationDialogId, "", kFont, 8, 236, 170, true, kRegistrationControls},
    {kRegisterQueryDialogId, "", kFont, 8, 182, 85, true, kQueryControls},
    {kSendGameDialogId, "", kFont, 8, 186, 167, true, kSendGameControls},
};

}  // namespace

const MenuTemplate& mainMenuTemplate() { return kMainMenu; }

const DialogTemplate* dialogTemplate(int id) {
    // The row is taken by reference because its address is returned; the address of a copy would
    // be dead on return.
    for (const DialogTemplate& d : kDialogs)
        if (d.id == id) return &d;
    return nullptr;
}

}  // namespace zavelle::ui
