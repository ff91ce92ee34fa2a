// The portable main window over the headless window system: command capture, the panel's
// buttons, full screen, focus and minimize, the mouse and the palette in force.
#include <gtest/gtest.h>

#include "engine/Image.h"
#include "engine/Palette.h"
#include "platform/headless/HeadlessWindow.h"
#include "shell/PanelTable.h"
#include "shell/Shell.h"
#include "ui/CommandIds.h"
#include "ui/MainWindow.h"
#include "ui/MouseInput.h"
#include "ui/PanelButton.h"
#include "ui/Templates.h"

namespace zavelle::testing {
namespace {

using platform::headless::HeadlessWindow;

// Drives a MainWindow over a headless window that takes posted input and records what it is told
// to show. A test posts events, runs pass() to pump, present and take the command, then reads the
// placement, buttons or frame back from system. The window is given the addresses of system,
// surface and mouse, so these are declared before it: members are built in declaration order and
// destroyed in reverse. GoogleTest makes a new fixture for each test, so no mode or command
// carries over.
class MainWindowTest : public ::testing::Test {
  protected:
    // Menu, icon, picture size and panel are set before create(), because the window's spec and
    // its buttons are made from them in that call.
    void SetUp() override {
        window.setMenu(ui::kMainMenuId);
        window.setIcon(shell::kProgramIconId);
        window.createBackBuffer(shell::kPictureWidth, shell::kPictureHeight);
        shell::buildPanel(window.panel);  // the shell's own panel
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs on a
        // window that was not created.
        ASSERT_TRUE(window.create());
        // Every pixel gets palette index 7, the entry the palette test gives its colours to.
        surface.fill(7);
    }
    // One pass as the main loop runs it, up to the command.
    std::uint16_t pass() {
        // Input is pumped first and the command taken last, so a command set in between still
        // counts for this pass.
        window.pumpMessages();
        window.present();
        return window.takeCommand();
    }
    // Counts from 0, while clickButton() takes handles from 1: shown(7) is the button clicked as
    // 8.
    const platform::headless::HeadlessWindow::Button& shown(int index) {
        return system.buttons().at(index);
    }

    platform::headless::HeadlessWindow system;
    engine::Image surface;
    ui::MouseInput mouse;
    ui::MainWindow window{&system, &surface, &mouse, "Zavelle"};
};

TEST_F(MainWindowTest, CreatesTheWindowWithPictureAndPanelSizedClientArea) {
    EXPECT_EQ(system.spec().title, "Zavelle");
    // The picture's 440 columns plus the panel's 132.
    EXPECT_EQ(system.spec().clientWidth, 572);
    EXPECT_EQ(system.spec().clientHeight, 330);
    EXPECT_EQ(system.spec().iconId, 341);
    ASSERT_NE(system.menu(), nullptr);
    ASSERT_EQ(system.menu()->items.size(), 6u);
    EXPECT_EQ(window.getHwnd(), &system);
    EXPECT_TRUE(window.create());  // a second create changes nothing
    EXPECT_EQ(system.buttons().size(), 8u);
}

TEST_F(MainWindowTest, ButtonsStandInOneColumnEndingAtThePictureBottom) {
    // Each top is the top before plus that button's height: 2 + 38 = 40, 40 + 49 = 89, and so on
    // to 300 + 30 = 330. The column has no gaps.
    const int expectedY[] = {2, 40, 89, 127, 165, 203, 252, 300};
    const int expectedHeight[] = {38, 49, 38, 38, 38, 49, 48, 30};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // One column is left free on each side: the panel starts at 440, and 441 + 130 = 571 of
        // 572.
        EXPECT_EQ(shown(i).x, 441);
        EXPECT_EQ(shown(i).y, expectedY[i]);
        EXPECT_EQ(shown(i).width, 130);
        EXPECT_EQ(shown(i).height, expectedHeight[i]);
        // Tall buttons (2, 6, 7) are multi-line.
        EXPECT_EQ(shown(i).multiline, i == 1 || i == 5 || i == 6);
    }
    EXPECT_EQ(shown(7).y + shown(7).height, 330);
    EXPECT_EQ(window.panel.panelWidth(), 132);
}

TEST_F(MainWindowTest, TheLastCommandOfAPassWinsAndButtonsGiveTheirOwnIds) {
    struct Case {
        const char* what;
        std::vector<int> buttons;  // 1-based handles clicked, in order
        std::vector<std::uint16_t> menu;
        std::uint16_t expected;
    } cases[] = {
        {"menu entry", {}, {ui::kCmdQuit}, ui::kCmdQuit},
        {"button", {1}, {}, ui::kCmdGameRules},
        {"second button wins", {2, 7}, {}, ui::kCmdClientPage2},
        {"menu after button", {4}, {ui::kCmdMusicOn}, ui::kCmdMusicOn},
        {"blank button records nothing", {8}, {}, ui::kNoCommand},
        {"blank button after a menu entry", {}, {ui::kCmdNewGame}, ui::kCmdNewGame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clicks are queued before menu entries whatever the case, so the opposite order needs its
        // own steps after the loop.
        for (int b : c.buttons) system.clickButton(b);
        for (std::uint16_t m : c.menu) system.postCommand(m);
        EXPECT_EQ(pass(), c.expected);
        EXPECT_EQ(window.takeCommand(), 0) << "taking clears the command";
    }
    // The blank button after a menu entry in the same pass overwrites it with nothing.
    system.postCommand(ui::kCmdNewGame);
    system.clickButton(8);
    EXPECT_EQ(pass(), 0);
}

TEST_F(MainWindowTest, TheGamesOwnCommandReplacesOnePumpedEarlier) {
    system.postCommand(ui::kCmdCompetitionInfo);
    // The steps of pass() are written out here so that a command can be set between pumping and
    // taking.
    window.pumpMessages();
    window.command = ui::kCmdStart;  // the title screen starting a game during the frame
    window.present();
    EXPECT_EQ(window.takeCommand(), ui::kCmdStart);
}

TEST_F(MainWindowTest, FullScreenScalesPictureAndPanelTogether) {
    system.setMonitorSize(1920, 1080);
    system.postMaximize();
    pass();
    ASSERT_TRUE(system.isFullScreen());
    EXPECT_TRUE(window.fullScreen);
    // 3 x the whole 572 x 330 client area fits 1920 x 1080, centred.
    EXPECT_EQ(system.lastPlacement().scale, 3);
    // 3 * 572 = 1716 leaves 204 columns, 102 on each side; 3 * 330 = 990 leaves 45 rows above and
    // below. A scale of 4 would need 2288 by 1320.
    EXPECT_EQ(system.lastPlacement().x, (1920 - 3 * 572) / 2);
    EXPECT_EQ(system.lastPlacement().y, (1080 - 990) / 2);
    // Every button three times as large, at three times its own place.
    const int heights[] = {38, 49, 38, 38, 38, 49, 48, 30};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown(i).x, 102 + 3 * 441);
        EXPECT_EQ(shown(i).width, 3 * 130);
        EXPECT_EQ(shown(i).height, 3 * heights[i]);
    }
    EXPECT_EQ(shown(0).y, 45 + 3 * 2);
    EXPECT_EQ(shown(7).y + shown(7).height, 45 + 990);

    // The mouse is reported in picture pixels from the picture's corner.
    system.postMouse(102 + 31, 45 + 61, true, false);
    pass();
    // The corner is subtracted before dividing by the scale: 31 / 3 gives 10 and 61 / 3 gives 20,
    // fractions dropped.
    EXPECT_EQ(mouse.pointerX, 10);
    EXPECT_EQ(mouse.pointerY, 20);
    EXPECT_EQ(mouse.buttonADown, 1);
    system.postMouse(0, 0, false, false);
    pass();
    // Outside the picture the position goes negative and is not clamped: (0 - 102) / 3 = -34 and
    // (0 - 45) / 3 = -15.
    EXPECT_EQ(mouse.pointerX, -34);
    EXPECT_EQ(mouse.pointerY, -15);

    // The same event works as a toggle, and the buttons must return to their unscaled places.
    system.postMaximize();
    pass();
    EXPECT_FALSE(system.isFullScreen());
    EXPECT_EQ(system.lastPlacement().scale, 1);
    EXPECT_EQ(system.lastPlacement().x, 0);
    EXPECT_EQ(shown(0).x, 441);
    EXPECT_EQ(shown(0).y, 2);
    EXPECT_EQ(shown(0).width, 130);
    EXPECT_EQ(shown(0).height, 38);
}

TEST_F(MainWindowTest, The1366By768ScreenTakesTheWholeClientAreaTwice) {
    system.setMonitorSize(1366, 768 - 25);  // below the menu bar
    system.postMaximize();
    pass();
    // 1366 / 572 and 743 / 330 both round down to 2, giving 1144 by 660.
    EXPECT_EQ(system.lastPlacement().scale, 2);
    EXPECT_EQ(system.lastPlacement().x, (1366 - 1144) / 2);
    EXPECT_EQ(shown(0).x, (1366 - 1144) / 2 + 882);
}

TEST_F(MainWindowTest, ASmallMonitorStillShowsThePictureUnscaled) {
    system.setMonitorSize(800, 600);
    system.postMaximize();
    pass();
    // 800 / 572 and 600 / 330 both round down to 1, so the area is only centred, at 114, 135.
    EXPECT_EQ(system.lastPlacement().scale, 1);
    EXPECT_EQ(system.lastPlacement().x, (800 - 440 - 132) / 2);
    EXPECT_EQ(system.lastPlacement().y, (600 - 330) / 2);
}

TEST_F(MainWindowTest, ARefusedFullScreenIsRetriedEveryPassUntilToggledOff) {
    system.setFullScreenAllowed(false);
    system.postMaximize();
    pass();
    pass();
    EXPECT_FALSE(window.fullScreen);
    EXPECT_TRUE(window.fullScreenWanted);
    // No new event is posted: the wish kept in fullScreenWanted is enough for the next pass to
    // succeed.
    system.setFullScreenAllowed(true);
    pass();
    EXPECT_TRUE(window.fullScreen);
}

TEST_F(MainWindowTest, FocusLossLeavesFullScreenForGood) {
    system.postMaximize();
    pass();
    ASSERT_TRUE(system.isFullScreen());
    system.postFocusLost();
    pass();
    EXPECT_FALSE(system.isFullScreen());
    EXPECT_FALSE(window.fullScreenWanted);
    // A second pass shows that the wish itself is gone; otherwise it would be retried like a
    // refused one.
    pass();
    EXPECT_FALSE(system.isFullScreen());
}

TEST_F(MainWindowTest, MinimizeAndRestoreReturnToTheModeBefore) {
    for (bool startFull : {false, true}) {
        SCOPED_TRACE(startFull);
        if (startFull) {
            system.postMaximize();
            pass();
        }
        system.postMinimize();
        pass();
        // Minimizing leaves full screen in both rounds, so the mode to return to has to be
        // remembered apart from isFullScreen().
        EXPECT_FALSE(system.isFullScreen());
        system.postRestore();
        pass();
        EXPECT_EQ(system.isFullScreen(), startFull);
        if (startFull) {
            system.postMaximize();
            pass();
        }
    }
}

TEST_F(MainWindowTest, TheCloseBoxClosesAndNothingIsPresentedAfter) {
    system.postMaximize();
    pass();
    // Counted after the full-screen pass, so only the closing pass is measured. That pass still
    // calls present(), which must then show nothing.
    const auto presented = system.presentCount();
    system.postClose();
    pass();
    EXPECT_TRUE(window.isClosed());
    EXPECT_FALSE(system.isFullScreen());
    EXPECT_EQ(system.presentCount(), presented);
}

TEST_F(MainWindowTest, QuitClosesTheWindowLeavingFullScreen) {
    system.postMaximize();
    pass();
    // Called directly with no pass after it, so close() has to leave full screen by itself.
    window.close();
    EXPECT_TRUE(window.isClosed());
    EXPECT_FALSE(system.isFullScreen());
}

TEST_F(MainWindowTest, ThePictureIsShownThroughThePaletteInForce) {
    engine::Palette first, second;
    first.entries[7] = {10, 20, 30, 0};
    second.entries[7] = {200, 100, 50, 0};
    // One pixel of another index checks the layout: row 5, column 9 must land at 5 * 440 + 9 =
    // 2209 in the frame.
    surface.row(5)[9] = 8;
    second.entries[8] = {1, 2, 3, 0};

    window.setPalette(&first);
    pass();
    ASSERT_EQ(system.frameWidth(), 440);
    ASSERT_EQ(system.frameHeight(), 330);
    // Entry bytes 10, 20, 30 are 0x0A, 0x14, 0x1E, packed with the first one highest.
    EXPECT_EQ(system.lastFrame()[0], 0x0A141Eu);

    window.setPalette(&second);
    pass();
    EXPECT_EQ(system.lastFrame()[0], 0xC86432u);
    EXPECT_EQ(system.lastFrame()[5 * 440 + 9], 0x010203u);

    // New colours in the same palette object show once it is rebuilt.
    second.entries[7] = {0, 0, 255, 0};
    second.rebuild();
    pass();
    EXPECT_EQ(system.lastFrame()[0], 0x0000FFu);
}

TEST_F(MainWindowTest, BeforeCreateThereIsNoHandleAndNothingIsPresented) {
    platform::headless::HeadlessWindow other;
    engine::Image picture;
    ui::MainWindow fresh(&other, &picture, nullptr, "Zavelle");
    EXPECT_EQ(fresh.getHwnd(), nullptr);
    // Both calls come before create() and must return without showing anything.
    fresh.present();
    fresh.pumpMessages();
    EXPECT_EQ(other.presentCount(), 0u);
    other.postMouse(5, 5, true, false);  // no mouse device: ignored without harm
}

}  // namespace
}  // namespace zavelle::testing
