// The side panel's buttons: captions, sizes, adding, command lookup and placement.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless/HeadlessWindow.h"
#include "ui/ButtonPanel.h"
#include "ui/PanelButton.h"
#include "ui/Templates.h"

namespace zavelle::testing {
namespace {

using platform::headless::HeadlessWindow;

// Covers the side panel's buttons, first one at a time and then as a column. A PanelButton holds
// caption, size and position of its own, and these reach the window system once createWindow has
// run; later changes go to the live button. A ButtonPanel needs layout before it accepts buttons,
// stacks them downward, and maps a window handle back to its command.
TEST(PanelButton, CaptionsOfFiftyBytesOrMoreAreReplaced) {
    struct Case {
        std::size_t length;
        bool replaced;
    } cases[] = {{0, false}, {1, false}, {49, false}, {50, true}, {200, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        ui::PanelButton button(text.c_str(), 1);
        EXPECT_EQ(std::string(button.getCaption()), c.replaced ? "caption to long" : text);
    }
}

TEST(PanelButton, StartsAtHundredByThirtyAndTallSizesAreMultiLine) {
    ui::PanelButton button("[ok]", 40002);
    EXPECT_EQ(button.width, 100);
    EXPECT_EQ(button.height, 30);
    EXPECT_FALSE(button.multiline);
    EXPECT_EQ(button.command, 40002);
    // The size rule begins above 45: a height of 45 keeps one line, 46 switches to several.
    button.setSize(130, 45);
    EXPECT_FALSE(button.multiline);
    button.setSize(130, 46);
    EXPECT_TRUE(button.multiline);
}

TEST(PanelButton, ALineFeedMakesAShortButtonMultiLine) {
    platform::headless::HeadlessWindow window;
    ASSERT_TRUE(window.create({}, nullptr));
    // The button keeps its starting height of 30, so the height rule doesn't apply and the line
    // feed alone makes it multi-line.
    ui::PanelButton button("Send the game\nto a friend", 40031);
    button.createWindow(&window);
    ASSERT_NE(button.buttonWindow, 0);
    EXPECT_TRUE(window.button(button.buttonWindow)->multiline);
}

TEST(PanelButton, BeforeItsWindowExistsOnlyTheStoredValuesChange) {
    platform::headless::HeadlessWindow window;
    ASSERT_TRUE(window.create({}, nullptr));
    ui::PanelButton button("[bgrp_reg]", 40007);
    button.setCaption("Register score");
    // Without a window this has no lasting effect: the button later appears at 441, not 541.
    button.placeAt(100, 100);
    EXPECT_TRUE(window.buttons().empty());
    button.setXY(441, 89);
    button.createWindow(&window);
    const auto* shown = window.button(button.buttonWindow);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, "Register score");
    EXPECT_EQ(shown->x, 441);
    button.setCaption("Registrera po\xe4ng");
    EXPECT_EQ(shown->text, "Registrera po\xe4ng");
    // The arguments are an offset added to the stored position: 441 + 10 = 451 and 89 + 20 = 109.
    button.placeAt(10, 20);
    EXPECT_EQ(shown->x, 451);
    EXPECT_EQ(shown->y, 109);
}

TEST(ButtonPanel, AddingBeforeLayoutTakesNothing) {
    ui::ButtonPanel panel;
    auto* early = new ui::PanelButton("[a]", 1);
    panel.addButton(early, 38);
    EXPECT_EQ(panel.size(), 0);
    // A panel that refuses a button doesn't take ownership, so the caller has to delete it. The
    // buttons added after layout are handed over and not deleted here.
    delete early;  // not taken, so still ours
    // Sets left edge, first y and button width. Each add places a button at nextY and moves that
    // down by the height: 2 + 38 = 40 for the second button, then 40 + 49 = 89.
    panel.layout(441, 2, 130);
    panel.addButton(new ui::PanelButton("[b]", 2), 38);
    panel.addButton(new ui::PanelButton("[c]", 3), 49);
    ASSERT_EQ(panel.size(), 2);
    EXPECT_EQ(panel.button(1)->pixelY, 40);
    EXPECT_EQ(panel.button(1)->width, 130);
    EXPECT_EQ(panel.nextY, 89);
    // Indexes outside 0 to size - 1 give null, negative ones included.
    EXPECT_EQ(panel.button(2), nullptr);
    EXPECT_EQ(panel.button(-1), nullptr);
}

TEST(ButtonPanel, CommandForFindsTheButtonOfAWindow) {
    platform::headless::HeadlessWindow window;
    ASSERT_TRUE(window.create({}, nullptr));
    ui::ButtonPanel panel;
    panel.layout(441, 2, 130);
    panel.addButton(new ui::PanelButton("[x]", 40002), 38);
    // A blank button has a real window but command 0, the same answer as for an unknown handle. A
    // result of 0 therefore means nothing to do, not that the handle is unknown.
    panel.addButton(new ui::PanelButton("", 0), 30);
    panel.createButtons(&window);
    EXPECT_EQ(panel.commandFor(panel.button(0)->buttonWindow), 40002);
    EXPECT_EQ(panel.commandFor(panel.button(1)->buttonWindow), 0);
    EXPECT_EQ(panel.commandFor(0), 0);
    EXPECT_EQ(panel.commandFor(99), 0);
}

}  // namespace
}  // namespace zavelle::testing
