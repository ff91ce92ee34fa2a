// The menu the core owns: built from the template as keys, translated as a whole, its radio
// marks moved by command id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/MenuModel.h"
#include "ui/Templates.h"

namespace zavelle::testing {
namespace {

static constexpr platform::MenuItemTemplate kInner[] = {{"[c]", 3}};
static constexpr platform::MenuItemTemplate kRadios[] = {{"[b]", 2},
                                                         {"[sub]", 0, false, kInner},
                                                         {"[r1]", 11, false, {}, 1},
                                                         {"[r2]", 12, false, {}, 1},
                                                         {"[s1]", 21, false, {}, 2},
                                                         {" ", 22}};
static constexpr platform::MenuItemTemplate kBar[] = {
    {"[first]", 0, false, kRadios}, {" ", ui::kPlaceholderItemId, true}, {"[plain]", 9, false}};
static constexpr platform::MenuTemplate kMenu{1, kBar};

TEST(MenuModel, HoldsTheTemplatesEntriesAsKeys) {
    ui::MenuModel model;
    model.build(&kMenu);
    ASSERT_FALSE(model.empty());
    const platform::Menu& menu = model.menu();
    ASSERT_EQ(menu.items.size(), 3u);
    const platform::MenuItem& first = menu.items[0];
    EXPECT_EQ(first.text, "[first]");
    EXPECT_EQ(first.id, 0);  // a drop-down sends no command
    ASSERT_EQ(first.items.size(), 6u);
    EXPECT_EQ(first.items[1].items.at(0).text, "[c]");
    EXPECT_EQ(first.items[2].radioGroup, 1);
    EXPECT_TRUE(menu.items[1].grayed);
    ASSERT_NE(model.find(3), nullptr);  // found in a drop-down's drop-down
    EXPECT_EQ(model.find(3)->text, "[c]");
    EXPECT_EQ(model.find(4), nullptr);
    EXPECT_EQ(model.find(0), nullptr);  // drop-downs are not commands
    model.build(nullptr);
    EXPECT_TRUE(model.empty());
    EXPECT_TRUE(model.menu().items.empty());
}

TEST(MenuModel, TranslatingEnablesEveryEntryAndKeepsOnlyTheMenuBarsBlank) {
    ui::MenuModel model;
    model.build(&kMenu);
    model.translate([](const char* key) { return "<" + std::string(key) + ">"; });
    const platform::Menu& menu = model.menu();
    EXPECT_EQ(menu.items[0].text, "<[first]>");
    EXPECT_EQ(menu.items[1].text, " ");
    EXPECT_FALSE(menu.items[1].grayed);
    EXPECT_EQ(menu.items[0].items[5].text, "< >");  // a drop-down's blank is a key like any
    EXPECT_EQ(menu.items[0].items[1].items[0].text, "<[c]>");
    // Translating again starts from the keys, not from the texts shown.
    model.translate([](const char* key) { return std::string(key) + "!"; });
    EXPECT_EQ(menu.items[2].text, "[plain]!");
    model.showKeys();
    EXPECT_EQ(menu.items[2].text, "[plain]");
    EXPECT_EQ(menu.items[0].items[1].items[0].text, "[c]");
}

TEST(MenuModel, AMarkMovesWithinItsGroupAndReportsWhatChanged) {
    ui::MenuModel model;
    model.build(&kMenu);
    auto ids = [](const std::vector<const platform::MenuItem*>& items) {
        std::vector<int> out;
        for (const platform::MenuItem* item : items) out.push_back(item->id);
        return out;
    };
    EXPECT_EQ(ids(model.check(11)), (std::vector<int>{11}));
    EXPECT_EQ(ids(model.check(11)), (std::vector<int>{}));    // already in force
    EXPECT_EQ(ids(model.check(21)), (std::vector<int>{21}));  // another group: 11 keeps its mark
    EXPECT_EQ(ids(model.check(12)), (std::vector<int>{11, 12}));
    EXPECT_TRUE(model.find(12)->checked);
    EXPECT_FALSE(model.find(11)->checked);
    EXPECT_TRUE(model.find(21)->checked);
    // Not a radio entry, or no entry: nothing moves.
    EXPECT_TRUE(model.check(2).empty());
    EXPECT_TRUE(model.check(999).empty());
    EXPECT_TRUE(model.find(12)->checked);
    // Marks survive a translation.
    model.translate([](const char* key) { return std::string(key); });
    EXPECT_TRUE(model.find(12)->checked);
}

}  // namespace
}  // namespace zavelle::testing
