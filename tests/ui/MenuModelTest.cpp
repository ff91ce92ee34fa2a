// The menu by position that the window systems keep: handles depth first, ids of command
// entries only, and changes by position.
#include <gtest/gtest.h>

#include "ui/CommandIds.h"
#include "ui/MenuModel.h"
#include "ui/Templates.h"

namespace zavelle::testing {
namespace {

using platform::kMenuBar;
using platform::kNoMenu;

TEST(MenuModel, HoldsTheMenuBarAndItsDropDownsDepthFirst) {
    static constexpr platform::MenuItemTemplate kInner[] = {{"[c]", 3}};
    static constexpr platform::MenuItemTemplate kOuter[] = {{"[b]", 2},
                                                            {"[sub]", 0, false, kInner}};
    static constexpr platform::MenuItemTemplate kBar[] = {
        {"[first]", 0, false, kOuter}, {" ", ui::kPlaceholderItemId, true}, {"[plain]", 9, false}};
    static constexpr platform::MenuTemplate kMenu{1, kBar};
    ui::MenuModel model;
    model.build(&kMenu);
    EXPECT_EQ(model.count(kMenuBar), 3);
    EXPECT_EQ(model.subMenu(kMenuBar, 0), 1);  // handles in the order the menus are met
    EXPECT_EQ(model.subMenu(1, 1), 2);
    EXPECT_EQ(model.subMenu(kMenuBar, 2), kNoMenu);
    EXPECT_EQ(model.count(1), 2);
    EXPECT_EQ(model.count(2), 1);
    EXPECT_EQ(model.count(3), -1);
    EXPECT_EQ(model.count(kNoMenu), -1);
    EXPECT_EQ(model.text(2, 0), "[c]");
    EXPECT_EQ(model.id(2, 0), 3);
    EXPECT_EQ(model.id(kMenuBar, 0), -1);  // a drop-down has no command
    EXPECT_EQ(model.id(kMenuBar, 5), -1);
    EXPECT_EQ(model.text(kMenuBar, -1), "");
    EXPECT_TRUE(model.entry(kMenuBar, 1)->grayed);
}

TEST(MenuModel, ModifyingKeepsADropDownsItemsAndEnablesTheEntry) {
    ui::MenuModel model;
    model.build(&ui::mainMenuTemplate());
    const platform::MenuHandle game = model.subMenu(kMenuBar, 0);
    ASSERT_NE(game, kNoMenu);
    EXPECT_TRUE(model.modify(kMenuBar, 0, 1234, "Spel"));
    EXPECT_EQ(model.text(kMenuBar, 0), "Spel");
    EXPECT_EQ(model.subMenu(kMenuBar, 0), game);  // still the same drop-down, no command
    EXPECT_EQ(model.id(kMenuBar, 0), -1);
    EXPECT_TRUE(model.modify(kMenuBar, 4, ui::kPlaceholderItemId, " "));
    EXPECT_FALSE(model.entry(kMenuBar, 4)->grayed);
    EXPECT_TRUE(model.modify(game, 0, ui::kCmdQuit, "Quit"));
    EXPECT_EQ(model.id(game, 0), ui::kCmdQuit);
    EXPECT_FALSE(model.modify(game, 3, 1, "x"));
    EXPECT_FALSE(model.modify(kNoMenu, 0, 1, "x"));
    model.build(nullptr);  // no menu at all
    EXPECT_EQ(model.count(kMenuBar), -1);
}

}  // namespace
}  // namespace zavelle::testing
