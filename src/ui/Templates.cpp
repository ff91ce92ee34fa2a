#include "ui/Templates.h"

namespace zavelle::platform {

namespace {

constexpr MenuItemTemplate kGameItems[] = {
    {"[mnu_game_new]", 40001},
    {"[mnu_game_start]", 40028},
    {"[mnu_game_quit]", 40024},
};
constexpr MenuItemTemplate kInfoItems[] = {
    {"[mnu_info_gamerules]", 40002},
    {"[mnu_info_compoinfo]", 40030},
    {"[mnu_info_ovuno]", 40006},
};
constexpr MenuItemTemplate kInternetItems[] = {
    {"[mnu_inet_reg]", 40007},
    {"[mnu_inet_send]", 40031},
    {"[mnu_inet_ovuno]", 40010},
    {"[mnu_inet_client]", 40009},
};
constexpr MenuItemTemplate kSettingsItems[] = {
    {"[mnu_settings_mus_on]", 40032, false, {}, kMusicGroup},
    {"[mnu_settings_mus_off]", 40033, false, {}, kMusicGroup},
    {"[mnu_settings_sfx_on]", 40034, false, {}, kEffectsGroup},
    {"[mnu_settings_sfx_off]", 40035, false, {}, kEffectsGroup},
};
constexpr MenuItemTemplate kLanguageItems[] = {
    {"[mnu_lang_eng]", 40025, false, {}, kLanguageGroup},
    {"[mnu_lang_swe]", 40026, false, {}, kLanguageGroup},
};
constexpr MenuItemTemplate kMenuBar[] = {
    {"[mnu_game]", 0, false, kGameItems},
    {"[mnu_info]", 0, false, kInfoItems},
    {"[mnu_inet]", 0, false, kInternetItems},
    {"[mnu_settings]", 0, false, kSettingsItems},
    {" ", 65535, true},
    {"[mnu_lang]", 0, false, kLanguageItems},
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
    {1009, Edit, 7, 7, 168, 47, "", kMultiLine | kReadOnly},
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

constexpr DialogTemplate kDialogs[] = {
    {kInfoDialogId, "", kFont, 8, 277, 127, false, kInfoControls},
    {kRegistrationDialogId, "", kFont, 8, 236, 170, false, kRegistrationControls},
    {kRegisterQueryDialogId, "", kFont, 8, 182, 85, true, kQueryControls},
    {kSendGameDialogId, "", kFont, 8, 186, 167, true, kSendGameControls},
};

}  // namespace

const ControlTemplate* DialogTemplate::control(int controlId) const {
    for (const ControlTemplate& c : controls)
        if (c.id == controlId) return &c;
    return nullptr;
}

const MenuTemplate& mainMenuTemplate() { return kMainMenu; }

const DialogTemplate* dialogTemplate(int id) {
    for (const DialogTemplate& d : kDialogs)
        if (d.id == id) return &d;
    return nullptr;
}

}  // namespace zavelle::platform
