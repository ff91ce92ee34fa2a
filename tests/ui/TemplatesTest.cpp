// The menu and dialog templates: what the backends build from them must be consistent.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/CommandIds.h"
#include "ui/Templates.h"

namespace zavelle::testing {
namespace {

using namespace platform;
using ui::dialogTemplate;
using ui::mainMenuTemplate;

// Reads the menu and dialog templates as plain data, with no window created. The menu tests check
// the order of the bar, that command ids are unique and that radio entries come in pairs. The
// dialog tests check first the rules that hold for each listed dialog, then the exact place and
// kind of chosen controls. The tests share only the constant templates, so they can run in any
// order.
TEST(Templates, MenuBarHasTheSixEntriesWithTheGreyedPlaceholderBeforeLanguage) {
    const MenuTemplate& menu = ui::mainMenuTemplate();
    ASSERT_EQ(menu.items.size(), 6u);
    const char* keys[] = {"[mnu_game]",     "[mnu_info]", "[mnu_inet]",
                          "[mnu_settings]", " ",          "[mnu_lang]"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_STREQ(menu.items[i].text, keys[i]);
    EXPECT_TRUE(menu.items[4].grayed);
    EXPECT_EQ(menu.items[4].id, ui::kPlaceholderItemId);
    EXPECT_TRUE(menu.items[4].items.empty());
}

TEST(Templates, EveryMenuCommandIsUniqueAndHasAKey) {
    std::set<int> ids;
    int count = 0;
    for (const MenuItemTemplate& top : ui::mainMenuTemplate().items) {
        for (const MenuItemTemplate& item : top.items) {
            // The opening bracket is what tells a key from a literal text.
            EXPECT_EQ(item.text[0], '[') << item.text;
            // insert() reports false in second when the id is already in the set, which would mean
            // two entries sending the same command.
            EXPECT_TRUE(ids.insert(item.id).second) << item.id;
            ++count;
        }
    }
    // The list below also has 17 ids. Together with the uniqueness check, this means the menu
    // holds those commands and no others.
    EXPECT_EQ(count, 17);
    for (int id :
         {ui::kCmdNewGame, ui::kCmdStart, ui::kCmdFullScreen, ui::kCmdQuit, ui::kCmdGameRules,
          ui::kCmdCompetitionInfo, ui::kCmdInfoMaker, ui::kCmdRegister, ui::kCmdSendGame,
          ui::kCmdMakerPage, ui::kCmdClientPage, ui::kCmdMusicOn, ui::kCmdMusicOff,
          ui::kCmdEffectsOn, ui::kCmdEffectsOff, ui::kCmdEnglish, ui::kCmdSwedish})
        EXPECT_TRUE(ids.count(id)) << id;
}

TEST(Templates, TheSwitchesAndTheLanguageAreRadioGroupsOfTheirMenu) {
    std::map<int, std::vector<int>> groups;  // group -> command ids
    for (const platform::MenuItemTemplate& top : ui::mainMenuTemplate().items) {
        EXPECT_EQ(top.radioGroup, 0) << top.text;
        std::set<int> here;
        for (const platform::MenuItemTemplate& item : top.items) {
            // Group 0 marks an ordinary entry.
            if (item.radioGroup == 0) continue;
            groups[item.radioGroup].push_back(item.id);
            here.insert(item.radioGroup);
        }
        // Checked straight after each drop-down, so a pair split over two of them would count 1
        // here and fail.
        for (int group : here) EXPECT_EQ(groups[group].size(), 2u) << top.text;
    }
    // The lists keep menu order, so the "on" entry must also stand before the "off" entry.
    EXPECT_EQ(groups[ui::kMusicGroup], (std::vector<int>{ui::kCmdMusicOn, ui::kCmdMusicOff}));
    EXPECT_EQ(groups[ui::kEffectsGroup], (std::vector<int>{ui::kCmdEffectsOn, ui::kCmdEffectsOff}));
    EXPECT_EQ(groups[ui::kLanguageGroup], (std::vector<int>{ui::kCmdEnglish, ui::kCmdSwedish}));
    EXPECT_EQ(groups.size(), 3u);
}

TEST(Templates, DialogControlsAreUniqueAndInsideTheirDialog) {
    for (int id : {129, 131, 135, 380}) {
        SCOPED_TRACE(id);
        const DialogTemplate* d = ui::dialogTemplate(id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->id, id);
        EXPECT_STREQ(d->title, "");
        // Started anew for each dialog: the same control id may appear in two dialogs, but not
        // twice in one.
        std::set<int> controls;
        int defaults = 0;
        for (const ControlTemplate& c : d->controls) {
            EXPECT_TRUE(controls.insert(c.id).second) << c.id;
            EXPECT_GE(c.x, 0);
            EXPECT_GE(c.y, 0);
            // A control may touch the right or bottom edge but not cross it.
            EXPECT_LE(c.x + c.width, d->width) << c.id;
            EXPECT_LE(c.y + c.height, d->height) << c.id;
            if (c.kind == ControlKind::DefaultPushButton) ++defaults;
        }
        // Exactly one default button, the one that Enter presses.
        EXPECT_EQ(defaults, 1);
    }
    EXPECT_EQ(ui::dialogTemplate(400), nullptr);
}

TEST(Templates, DialogsCarryTheControlsTheirControllersUse) {
    // In dialog 131 the edit ends at 117 + 12 = 129, the reason line runs from 139 to 148 and the
    // button starts at 150, so none of them overlap.
    struct Case {
        int dialog;
        int control;
        ControlKind kind;
        int x, y, w, h;
    } cases[] = {
        {129, 1007, ControlKind::Edit, 7, 7, 263, 84},
        {129, 1, ControlKind::DefaultPushButton, 111, 108, 50, 14},
        {135, 1009, ControlKind::Static, 7, 7, 168, 47},  // a plain text, no box
        {135, 6, ControlKind::DefaultPushButton, 26, 64, 50, 14},
        {135, 7, ControlKind::PushButton, 101, 64, 50, 14},
        {131, 1004, ControlKind::Edit, 12, 117, 215, 12},
        {131, 1002, ControlKind::PushButton, 161, 150, 71, 14},
        {131, 1011, ControlKind::Static, 7, 139, 225, 9},  // the reason line, between the
                                                           // password and the buttons
        {380, 1017, ControlKind::Edit, 13, 120, 160, 12},
        {380, 2, ControlKind::PushButton, 108, 146, 50, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dialog) + "/" + std::to_string(c.control));
        const ControlTemplate* t = ui::dialogTemplate(c.dialog)->control(c.control);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->kind, c.kind);
        EXPECT_EQ(t->x, c.x);
        EXPECT_EQ(t->y, c.y);
        EXPECT_EQ(t->width, c.w);
        EXPECT_EQ(t->height, c.h);
    }
    // style is a set of bits, so only the flag named here is tested and others may be set beside
    // it.
    EXPECT_TRUE(ui::dialogTemplate(131)->control(1004)->style & kPassword);
    EXPECT_TRUE(ui::dialogTemplate(129)->control(1007)->style & kVScroll);
    // Every dialog has a close box (it acts as Cancel, or No on the question).
    for (const int id : {129, 131, 135, 380}) EXPECT_TRUE(ui::dialogTemplate(id)->systemMenu) << id;
}

}  // namespace
}  // namespace zavelle::testing
