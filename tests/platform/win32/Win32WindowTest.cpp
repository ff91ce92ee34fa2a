// The main window: its size, menu and buttons, what its messages tell the window logic,
// full screen, the picture on screen, and the key state's foreground rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/Win32Window.h"
#include "ui/MenuModel.h"
#include "ui/Templates.h"

namespace zavelle::platform::win32 {
namespace {

// Drives a real window through system messages and checks what it shows and what it reports. The
// recorder turns each listener call into a line of text, so a test can compare a whole sequence at
// once. The fixture creates a fresh window from the main menu template for each test, and messages
// are sent straight to its window procedure. Results are read back from Windows itself wherever
// possible: menu items, styles, rectangles and pixels. Sizes handed to the window are in program
// units, which dpiScale multiplies into screen pixels.
struct Recorder : WindowListener {
    std::vector<std::string> events;
    void onCommand(std::uint16_t id, ButtonHandle button) override {
        events.push_back("command " + std::to_string(id) + " " + std::to_string(button));
    }
    void onMaximize() override { events.push_back("maximize"); }
    void onMinimize() override { events.push_back("minimize"); }
    void onRestore() override { events.push_back("restore"); }
    void onFocusLost() override { events.push_back("focus lost"); }
    void onClose() override { events.push_back("close"); }
    void onMouse(int x, int y, bool left, bool right) override {
        events.push_back("mouse " + std::to_string(x) + "," + std::to_string(y) +
                         (left ? " L" : "") + (right ? " R" : ""));
    }
};

class Win32WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        spec_.title = "Zavelle \xe5";
        model_.build(&ui::mainMenuTemplate());
        spec_.menu = &model_.menu();
        spec_.clientWidth = 572;
        spec_.clientHeight = 330;
        ASSERT_TRUE(window_.create(spec_, &recorder_));
        window_.pump();
    }
    void send(UINT message, WPARAM wParam, LPARAM lParam) {
        SendMessageW(window_.hwnd(), message, wParam, lParam);
    }

    // The core's side: a mark moved in the model, and the entries it changed rendered.
    void mark(std::uint16_t id) {
        for (const MenuItem* item : model_.check(id)) window_.updateMenuItem(*item);
    }

    ui::MenuModel model_;
    WindowSpec spec_;
    Recorder recorder_;
    // Declared last and so destroyed first, while the recorder it reports to and the spec it was
    // made from still exist.
    Win32Window window_{GetModuleHandleW(nullptr)};
};

TEST_F(Win32WindowTest, TheClientAreaHasExactlyTheWantedSizeUnderTheMenuBarFromTheTemplate) {
    RECT client;
    ASSERT_TRUE(GetClientRect(window_.hwnd(), &client));
    EXPECT_EQ(client.right, 572 * window_.dpiScale());
    EXPECT_EQ(client.bottom, 330 * window_.dpiScale());
    wchar_t title[32] = {};
    GetWindowTextW(window_.hwnd(), title, 32);
    EXPECT_STREQ(title, L"Zavelle \u00e5");
    const LONG_PTR style = GetWindowLongPtrW(window_.hwnd(), GWL_STYLE);
    EXPECT_EQ(style & ~static_cast<LONG_PTR>(WS_VISIBLE), Win32Window::kWindowedStyle);

    // The system's menu is rendered from the model: entries, drop-downs, ids, greying.
    HMENU bar = GetMenu(window_.hwnd());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 6);
    wchar_t label[64] = {};
    GetMenuStringW(bar, 0, label, 64, MF_BYPOSITION);
    EXPECT_STREQ(label, L"[mnu_game]");
    HMENU game = GetSubMenu(bar, 0);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(GetMenuItemID(game, 3), 40024u);                // after the full-screen entry
    EXPECT_EQ(GetMenuItemID(bar, 0), static_cast<UINT>(-1));  // a drop-down has no id
    EXPECT_EQ(GetMenuState(bar, 4, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));

    // Relabelled as the text table does it: the system's menu shows the new texts, the
    // drop-downs stay, and the greyed entry is enabled from then on.
    model_.translate([](const char* key) {
        return std::string(key) == "[mnu_settings]" ? std::string("Inst\xe4llningar")
                                                    : std::string(key) + " & mer";
    });
    window_.showMenu(model_.menu());
    GetMenuStringW(game, 0, label, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(label).find(L" && mer"), std::wstring(label).size() - 7);
    GetMenuStringW(bar, 3, label, 64, MF_BYPOSITION);
    EXPECT_STREQ(label, L"Inst\u00e4llningar");
    EXPECT_NE(GetSubMenu(bar, 3), nullptr);  // still the drop-down
    EXPECT_EQ(GetMenuItemID(GetSubMenu(bar, 0), 3), 40024u);
    EXPECT_EQ(GetMenuState(bar, 4, MF_BYPOSITION) & MF_GRAYED, 0u);

    // One entry by its command id: text and greying.
    MenuItem quit = *model_.find(40024);
    quit.text = "Avsluta";
    quit.grayed = true;
    window_.updateMenuItem(quit);
    GetMenuStringW(game, 3, label, 64, MF_BYPOSITION);
    EXPECT_STREQ(label, L"Avsluta");
    EXPECT_EQ(GetMenuState(game, 3, MF_BYPOSITION) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
}

// Each Settings and Language entry as the system's menu shows it: "radio" (the bullet of
// the entry in force), "check" or "" (no mark), in menu order.
std::string marksOf(HWND hwnd) {
    // One letter per entry: a dash for no mark, R for the bullet, C for a check mark, with a bar
    // between the two menus. Sound on, effects off and Swedish thus read "R--R|-R".
    std::string shown;
    HMENU bar = GetMenu(hwnd);
    // Positions in the menu bar, counted from 0: Settings is 3 and Language is 5.
    for (const int top : {3, 5}) {
        HMENU menu = GetSubMenu(bar, top);
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            MENUITEMINFOW info{};
            // Windows requires the structure's size to be filled in before the call.
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE | MIIM_STATE;
            GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
            shown += !(info.fState & MFS_CHECKED) ? "-" : (info.fType & MFT_RADIOCHECK) ? "R" : "C";
        }
        shown += top == 3 ? "|" : "";
    }
    return shown;
}

TEST_F(Win32WindowTest, RadioMarksMoveWithinTheirGroupAndSurviveRelabelling) {
    const HWND w = window_.hwnd();
    EXPECT_EQ(marksOf(w), "----|--");  // nothing marked until the program says
    struct Step {
        std::uint16_t id;
        const char* marks;  // music on, off, effects on, off | English, Swedish
    } steps[] = {
        {40032, "R---|--"}, {40034, "R-R-|--"}, {40026, "R-R-|-R"}, {40033, "-RR-|-R"},
        {40035, "-R-R|-R"}, {40025, "-R-R|R-"}, {40025, "-R-R|R-"}, {40001, "-R-R|R-"},
    };
    for (const Step& step : steps) {
        mark(step.id);
        EXPECT_EQ(marksOf(w), step.marks) << step.id;
    }
    // A language change renders every entry anew: the marks stay where they were.
    mark(40026);
    model_.translate([](const char* key) { return std::string(key) + " (sv)"; });
    window_.showMenu(model_.menu());
    EXPECT_EQ(marksOf(w), "-R-R|-R");
    // Choosing a marked entry still sends its command.
    send(WM_COMMAND, MAKEWPARAM(40033, 0), 0);
    window_.pump();
    EXPECT_EQ(recorder_.events.back(), "command 40033 0");
}

TEST_F(Win32WindowTest, MenuAndButtonCommandsMaximizeMinimizeRestoreAndCloseReachTheLogic) {
    const ButtonHandle first = window_.createButton("Spel-\ninstruktioner", 441, 2, 130, 38, false);
    const ButtonHandle second = window_.createButton("", 441, 40, 130, 30, false);
    ASSERT_EQ(first, 1);
    ASSERT_EQ(second, 2);
    HWND button = FindWindowExW(window_.hwnd(), nullptr, L"Button", nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_NE(GetWindowLongPtrW(button, GWL_STYLE) & BS_MULTILINE, 0);  // its line feed
    RECT r;
    GetWindowRect(button, &r);
    EXPECT_EQ(r.bottom - r.top, 38 * window_.dpiScale());

    send(WM_COMMAND, MAKEWPARAM(40002, 0), 0);
    send(WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    send(WM_COMMAND, MAKEWPARAM(0, BN_SETFOCUS), reinterpret_cast<LPARAM>(button));
    send(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_FALSE(IsZoomed(window_.hwnd()));  // maximize is the full-screen switch
    send(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    send(WM_QUERYOPEN, 0, 0);
    send(WM_ACTIVATEAPP, FALSE, 0);
    send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(10, 20));
    send(WM_CLOSE, 0, 0);
    EXPECT_EQ(recorder_.events,
              (std::vector<std::string>{"command 40002 0", "command 0 1", "maximize", "minimize",
                                        "restore", "focus lost", "mouse 10,20 L", "close"}));
    EXPECT_FALSE(window_.exists());
    // The menus went with the window: rendering them does nothing.
    window_.showMenu(model_.menu());
    window_.updateMenuItem(*model_.find(40024));
    EXPECT_FALSE(window_.exists());
}

TEST_F(Win32WindowTest, FullScreenCoversTheMonitorWithoutBorderAndComesBackToItsPlace) {
    RECT before;
    GetWindowRect(window_.hwnd(), &before);
    ASSERT_TRUE(window_.setFullScreen(true));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_.hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
    RECT now;
    GetWindowRect(window_.hwnd(), &now);
    EXPECT_TRUE(EqualRect(&now, &monitor.rcMonitor));
    EXPECT_EQ(GetWindowLongPtrW(window_.hwnd(), GWL_STYLE) & WS_CAPTION, 0);
    // The core is given the monitor's own pixels, whatever the DPI, to pick its factor from.
    int width = 0, height = 0;
    window_.clientSize(width, height);
    RECT client;
    GetClientRect(window_.hwnd(), &client);
    EXPECT_EQ(width, client.right);
    EXPECT_EQ(height, client.bottom);
    EXPECT_GT(height, 330);
    EXPECT_EQ(window_.unit(), 1);

    ASSERT_TRUE(window_.setFullScreen(false));
    GetWindowRect(window_.hwnd(), &now);
    EXPECT_TRUE(EqualRect(&now, &before));
    window_.clientSize(width, height);
    EXPECT_EQ(width, 572);
    EXPECT_EQ(height, 330);
    EXPECT_EQ(window_.unit(), window_.dpiScale());
}

TEST_F(Win32WindowTest, ThePictureIsShownThroughItsColoursWithBlackAround) {
    // Entries left at zero are black, and the two set below are written as red, green, blue from
    // the highest byte down: 0xFF0000 is red. Windows orders its own colour values the other way
    // round, so a swapped conversion would show blue at the first pixel.
    ColourTable colours{};
    colours[1] = 0x00FF00;
    colours[2] = 0xFF0000;
    std::vector<std::uint8_t> pixels(440 * 330, 1);
    // A single differing pixel in the top left corner shows that the picture is neither shifted
    // nor upside down.
    pixels[0] = 2;
    window_.present(pixels.data(), 440, 330, 440, colours, {0, 0, 1});
    HDC dc = GetDC(window_.hwnd());
    const int k = window_.dpiScale();
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 100 * k, 100 * k), RGB(0, 255, 0));
    // The picture's columns run from 0 to 439, so 440 is the first one beside it.
    EXPECT_EQ(GetPixel(dc, 440 * k, 100 * k), RGB(0, 0, 0));  // the column by the panel
    ReleaseDC(window_.hwnd(), dc);
}

TEST_F(Win32WindowTest, KeysCountOnlyWhileTheWindowIsInFrontAndATapBetweenQueriesCounts) {
    SetForegroundWindow(window_.hwnd());
    window_.pump();
    // Windows may refuse to let a process take the foreground, for instance when the user is
    // working elsewhere; the key rule cannot be tested then.
    if (GetForegroundWindow() != window_.hwnd()) GTEST_SKIP() << "cannot bring the window to front";
    EXPECT_TRUE(window_.mainWindowInFront());
    // A key-down message to the window (a tap already let go) counts once.
    send(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_TRUE(window_.query(VK_SPACE));
    // The first query used up the tap, so one press cannot act twice.
    EXPECT_FALSE(window_.query(VK_SPACE));
    // ALT+SPACE opens the window's menu and is no SPACE for the game.
    send(WM_SYSKEYDOWN, VK_SPACE, 1 << 29);
    // Bit 29 of the message's last parameter says that ALT was down.
    EXPECT_FALSE(window_.query(VK_SPACE));
    // Another window in front: nothing counts, and what was pressed meanwhile is used up.
    HWND other = CreateWindowExW(0, L"Static", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(other);
    window_.pump();
    // Sent straight to the window procedure, so the key-down arrives although another window is in
    // front.
    send(WM_KEYDOWN, VK_F1, 0);
    EXPECT_FALSE(window_.mainWindowInFront());
    // This query does two things: it answers no, and it discards the press that arrived meanwhile.
    EXPECT_FALSE(window_.query(VK_F1));
    SetForegroundWindow(window_.hwnd());
    window_.pump();
    // Back in front, the F1 from before must not turn up late.
    EXPECT_FALSE(window_.query(VK_F1));
    DestroyWindow(other);
}

}  // namespace
}  // namespace zavelle::platform::win32
