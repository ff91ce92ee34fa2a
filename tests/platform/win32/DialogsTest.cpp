// The dialogs built from the shared templates as real system dialogs, and the modal run
// with its controller.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/DialogTemplateBuilder.h"
#include "platform/win32/Win32Dialogs.h"
#include "ui/Templates.h"

namespace zavelle::platform::win32 {
namespace {

// The buffer starts zeroed, so a failed call gives an empty string.
std::wstring className(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// Longer text is cut at 511 characters. For a window of another thread in this process the text is
// fetched by a message, so that thread must be handling messages, as a message box does.
std::wstring text(HWND hwnd) {
    wchar_t buffer[512] = {};
    GetWindowTextW(hwnd, buffer, 512);
    return buffer;
}

// TRUE for WM_INITDIALOG lets the system place the first focus; FALSE leaves every other message
// to the default dialog handling.
INT_PTR CALLBACK quietProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

TEST(DialogTemplates, EveryTemplateMakesItsControlsWithTheirClassesStylesAndTexts) {
    for (int id : {ui::kInfoDialogId, ui::kRegistrationDialogId, ui::kRegisterQueryDialogId,
                   ui::kSendGameDialogId}) {
        const DialogTemplate* t = ui::dialogTemplate(id);
        ASSERT_NE(t, nullptr);
        const std::vector<WORD> words = buildDialogTemplate(*t);
        // A modeless dialog is created with its controls already in place, so they can be examined
        // without running a message loop.
        HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                                 reinterpret_cast<LPCDLGTEMPLATEW>(words.data()),
                                                 nullptr, &quietProc, 0);
        ASSERT_NE(dialog, nullptr) << "dialog " << id << ", error " << GetLastError();
        const LONG_PTR style = GetWindowLongPtrW(dialog, GWL_STYLE);
        EXPECT_EQ((style & WS_SYSMENU) != 0, t->systemMenu) << id;
        EXPECT_NE(style & WS_CAPTION, 0) << id;
        for (const ControlTemplate& c : t->controls) {
            HWND control = GetDlgItem(dialog, c.id);
            ASSERT_NE(control, nullptr) << "dialog " << id << " control " << c.id;
            const LONG_PTR s = GetWindowLongPtrW(control, GWL_STYLE);
            switch (c.kind) {
                case ControlKind::Edit:
                    // Window class names are not case sensitive, hence the comparison that ignores
                    // case.
                    EXPECT_EQ(_wcsicmp(className(control).c_str(), L"Edit"), 0);
                    EXPECT_EQ((s & ES_PASSWORD) != 0, (c.style & kPassword) != 0) << c.id;
                    EXPECT_EQ((s & ES_READONLY) != 0, (c.style & kReadOnly) != 0) << c.id;
                    EXPECT_EQ((s & ES_MULTILINE) != 0, (c.style & kMultiLine) != 0) << c.id;
                    break;
                case ControlKind::Static:
                    EXPECT_EQ(_wcsicmp(className(control).c_str(), L"Static"), 0);
                    break;
                case ControlKind::GroupBox:
                    // A button's type is a number in the low bits, not a flag, so it is masked out
                    // and compared whole. BS_GROUPBOX is 7 and BS_DEFPUSHBUTTON is 1: testing
                    // single bits would take a group box for a default button too.
                    EXPECT_EQ(s & BS_TYPEMASK, BS_GROUPBOX) << c.id;
                    break;
                case ControlKind::PushButton:
                    EXPECT_EQ(s & BS_TYPEMASK, BS_PUSHBUTTON) << c.id;
                    break;
                case ControlKind::DefaultPushButton:
                    EXPECT_EQ(s & BS_TYPEMASK, BS_DEFPUSHBUTTON) << c.id;
                    break;
            }
            // Checked for every kind of control, so a label or group box that wrongly stops the
            // TAB key fails as well.
            EXPECT_EQ((s & WS_TABSTOP) != 0, (c.style & kTabStop) != 0) << c.id;
        }
        DestroyWindow(dialog);
    }
    // The texts as the template has them, "ä" and "ö" included.
    const std::vector<WORD> words =
        buildDialogTemplate(*ui::dialogTemplate(ui::kRegistrationDialogId));
    HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                             reinterpret_cast<LPCDLGTEMPLATEW>(words.data()),
                                             nullptr, &quietProc, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(text(GetDlgItem(dialog, 1006)), L"Anv\u00e4ndernamn / Username (e-mail)");
    EXPECT_EQ(text(GetDlgItem(dialog, 1008)), L"L\u00f6senord / Password");
    EXPECT_EQ(text(GetDlgItem(dialog, kIdCancel)), L"[cancel]");
    DestroyWindow(dialog);
}

// A controller made of functions; the dialog is driven by messages it posts to itself.
struct Script : DialogController {
    // Either function may be left empty: opening then does nothing, and a command is only
    // recorded.
    std::function<void(Win32Dialog&)> open;
    std::function<void(Win32Dialog&, int)> command;
    std::vector<int> commands;
    // The cast rests on the dialog being run by Win32Dialogs; the tests need the Win32 type for
    // its window handle.
    void onOpen(Dialog& d) override {
        if (open) open(static_cast<Win32Dialog&>(d));
    }
    void onCommand(Dialog& d, int id) override {
        // Recorded before the function runs, so commands the script ignores are listed too.
        commands.push_back(id);
        if (command) command(static_cast<Win32Dialog&>(d), id);
    }
};

// Posted rather than sent, so the command is handled after the code that posts it has returned to
// the message loop. The last parameter carries the button's handle, as a real click does.
void click(Win32Dialog& d, int id) {
    PostMessageW(d.hwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(d.hwnd(), id)));
}

TEST(Win32Dialogs, TheControllerFillsTheDialogReadsTypedTextAndEndsItWithAResult) {
    Win32Dialogs dialogs(GetModuleHandleW(nullptr));
    Script script;
    std::string read, title;
    // The texts go in as single-byte characters (0xE4 is "ä") and the window must hold them as
    // wide ones, which the title check in the command below confirms.
    script.open = [&](Win32Dialog& d) {
        d.setTitle("Skicka spelet till en v\xe4n");
        d.setControlText(1019, "Rad ett\nrad tv\xe5 & tre");
        d.setControlText(1014, "\xe5sa@example.se");
        // Five characters: of the ten typed below, "bo@ex" stays and the rest is refused.
        d.limitText(1017, 5);
        d.focusControl(1017);
        // A user types into the friend's field, more than it takes, then presses Send.
        for (const wchar_t c : std::wstring(L"bo@ex\u00e4mple"))
            PostMessageW(GetDlgItem(d.hwnd(), 1017), WM_CHAR, c, 0);
        // Posted after the characters, so the field holds all it will take by the time the command
        // reads it.
        click(d, kIdOk);
    };
    script.command = [&](Win32Dialog& d, int id) {
        if (id != kIdOk) return;
        // Read while the dialog still exists; its controls are gone once runModal has returned.
        read = d.controlText(1014) + "|" + d.controlText(1017) + "|" + d.controlText(1019);
        title = text(d.hwnd()) == L"Skicka spelet till en v\u00e4n" ? "ok" : "wrong";
        EXPECT_EQ(GetFocus(), GetDlgItem(d.hwnd(), 1017));
        d.end(42);
    };
    EXPECT_EQ(dialogs.runModal(*ui::dialogTemplate(ui::kSendGameDialogId), script, nullptr), 42);
    // The line break set as a bare \n comes back as \r\n, the form a multi-line edit control
    // needs, while "å" comes back as the same single byte.
    EXPECT_EQ(read, "\xe5sa@example.se|bo@ex|Rad ett\r\nrad tv\xe5 & tre");
    EXPECT_EQ(title, "ok");
}

TEST(Win32Dialogs, EscapeAndTheCloseBoxAreCancelWhichTheControllerMayIgnore) {
    Win32Dialogs dialogs(GetModuleHandleW(nullptr));
    Script script;
    script.open = [](Win32Dialog& d) {
        PostMessageW(d.hwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);  // ESC
        // The close box must arrive as the same cancel command as ESC and must not close the
        // dialog by itself.
        PostMessageW(d.hwnd(), WM_CLOSE, 0, 0);
        // An edit's notification is not a command.
        PostMessageW(d.hwnd(), WM_COMMAND, MAKEWPARAM(1009, EN_SETFOCUS),
                     reinterpret_cast<LPARAM>(GetDlgItem(d.hwnd(), 1009)));
        // Posted messages are handled in order, so the three before this one have been dealt with
        // when No ends the dialog.
        click(d, kIdNo);
    };
    script.command = [](Win32Dialog& d, int id) {
        if (id == kIdNo) d.end(kIdNo);  // only No ends it
    };
    EXPECT_EQ(dialogs.runModal(*ui::dialogTemplate(ui::kRegisterQueryDialogId), script, nullptr),
              kIdNo);
    // Two cancels, then No. The edit's notification, whose high word is EN_SETFOCUS instead of
    // BN_CLICKED, has left no entry for 1009.
    EXPECT_EQ(script.commands, (std::vector<int>{kIdCancel, kIdCancel, kIdNo}));
}

TEST(Win32Dialogs, WithoutAnAskedFocusTheDefaultButtonHasItAndTheLongTextIsNotSelected) {
    Win32Dialogs dialogs(GetModuleHandleW(nullptr));
    Script script;
    HWND focused = nullptr, ok = nullptr;
    // Starts at 1 so that the test fails if the command never measures the selection.
    DWORD selection = 1;
    script.open = [&](Win32Dialog& d) {
        // The dialog manager selects the whole text of an edit it gives the focus to, so the 2000
        // characters would show as selected if the focus went there.
        d.setControlText(1007, std::string(2000, 'x'));
        click(d, kIdOk);
    };
    script.command = [&](Win32Dialog& d, int) {
        focused = GetFocus();
        ok = GetDlgItem(d.hwnd(), kIdOk);
        DWORD start = 0, end = 0;
        // Start and end are equal when nothing is selected, which makes the difference zero.
        SendDlgItemMessageW(d.hwnd(), 1007, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                            reinterpret_cast<LPARAM>(&end));
        selection = end - start;
        d.end(kIdOk);
    };
    dialogs.runModal(*ui::dialogTemplate(ui::kInfoDialogId), script, nullptr);
    EXPECT_EQ(focused, ok);
    EXPECT_EQ(selection, 0u);
}

// The information text's scroll bar shows only when the text does not fit; ENTER and ESC
// in it reach the dialog.
TEST(Win32Dialogs, TheLongTextScrollsOnlyWhenItDoesNotFitAndLeavesEnterAndEscToTheDialog) {
    struct Case {
        int lines;
        bool scrollBar;
    } const cases[] = {{2, false}, {60, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Win32Dialogs dialogs(GetModuleHandleW(nullptr));
        Script script;
        // Starts as the wrong answer for the case, so a command that never runs cannot pass.
        bool shown = !c.scrollBar;
        LRESULT enterCode = 0;
        script.open = [&](Win32Dialog& d) {
            std::string body;
            for (int i = 0; i < c.lines; ++i) body += "A line of the text\r\n";
            d.setControlText(1007, body);
            click(d, kIdOk);
        };
        script.command = [&](Win32Dialog& d, int id) {
            if (id != kIdOk) return;
            HWND edit = GetDlgItem(d.hwnd(), 1007);
            shown = (GetWindowLongW(edit, GWL_STYLE) & WS_VSCROLL) != 0;
            // The system's dialog handling asks a control whether it wants a key by sending
            // WM_GETDLGCODE with the key message attached; the same question is put here for
            // ENTER.
            MSG enter{edit, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
            enterCode =
                SendMessageW(edit, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter));
            d.end(kIdOk);
        };
        EXPECT_EQ(dialogs.runModal(*ui::dialogTemplate(ui::kInfoDialogId), script, nullptr), kIdOk);
        EXPECT_EQ(shown, c.scrollBar);
        // A multi-line edit normally claims all keys. With either flag in its answer, ENTER would
        // go to the text and not to the default button.
        EXPECT_EQ(enterCode & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE), 0);
    }
}

TEST(Win32Dialogs, WithoutAnAskedFocusTheFirstFieldToTypeInHasIt) {
    Win32Dialogs dialogs(GetModuleHandleW(nullptr));
    Script script;
    HWND focused = nullptr, sender = nullptr;
    // The focus is read in the command and not while opening, since it is settled only after the
    // opening function returns.
    script.open = [&](Win32Dialog& d) { click(d, kIdCancel); };
    script.command = [&](Win32Dialog& d, int) {
        focused = GetFocus();
        sender = GetDlgItem(d.hwnd(), 1014);
        d.end(kIdCancel);
    };
    dialogs.runModal(*ui::dialogTemplate(ui::kSendGameDialogId), script, nullptr);
    // 1014 is the sender's address, the field that should have the focus when the controller asks
    // for none.
    EXPECT_EQ(focused, sender);
}

TEST(Win32Dialogs, EndingWhileOpeningGivesTheResultWithoutShowingAnything) {
    Win32Dialogs dialogs(GetModuleHandleW(nullptr));
    Script script;
    // Ending before the message loop has handled anything must still hand 7 to the caller.
    script.open = [](Win32Dialog& d) { d.end(7); };
    EXPECT_EQ(dialogs.runModal(*ui::dialogTemplate(ui::kInfoDialogId), script, nullptr), 7);
    EXPECT_TRUE(script.commands.empty());
}

TEST(Win32Dialogs, AMessageBoxCarriesTheGivenLabelsAndGivesTheAnswerPressed) {
    Win32Dialogs dialogs(GetModuleHandleW(nullptr));
    // In the order OK, Cancel, Yes, No; a Yes/No box uses the last two.
    const Win32Dialogs::Labels swedish{"OK", "Avbryt", "Ja", "Nej"};
    std::wstring yes, no;
    // The user: finds the box by its caption, reads its buttons and presses the second.
    std::thread user([&] {
        // The message box blocks its own thread until answered, so the user has to be a second
        // thread. It looks every 10 ms, 500 times, or for about five seconds.
        for (int i = 0; i < 500; ++i) {
            HWND box = FindWindowW(nullptr, L"Reg OK \u00e5");
            if (box && IsWindowVisible(box)) {
                // The labels are read once the box is visible, so they are those a user would see.
                yes = text(GetDlgItem(box, IDYES));
                no = text(GetDlgItem(box, IDNO));
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, IDNO)));
                return;
            }
            Sleep(10);
        }
    });
    const MessageAnswer answer =
        dialogs.messageBoxFor(nullptr, "Tack!", "Reg OK \xe5", MessageButtons::YesNo, &swedish);
    // The labels are written by the other thread and may be read only after this join.
    user.join();
    EXPECT_EQ(answer, MessageAnswer::No);
    EXPECT_EQ(yes, L"Ja");
    EXPECT_EQ(no, L"Nej");
}

TEST(Win32Dialogs, AMessageBoxStandsCentredOverItsOwnerAndWholeOnTheScreen) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor));
    // The work area leaves out the taskbar, and its corner need not be at 0,0, so the owners are
    // placed relative to it.
    const RECT work = monitor.rcWork;
    struct Case {
        const char* name;
        int x, y;      // the owner's top left corner from the work area's
        bool clamped;  // the owner's middle is too near the edge for a box centred on it
    } cases[] = {
        {"left and high", 20, 10, false},
        {"partly off the bottom right", static_cast<int>(work.right - work.left) - 120,
         static_cast<int>(work.bottom - work.top) - 60, true},
    };
    // With a work area of 1920 by 1040 from 0,0, the second owner starts at 1800,980. Being 480 by
    // 300, its middle is at 2040,1130, beyond both edges, so a box centred there must be pushed
    // back in. The first owner's middle is at 260,160, which leaves room around it.
    for (const Case& c : cases) {
        HWND owner = CreateWindowExW(0, L"STATIC", L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     work.left + c.x, work.top + c.y, 480, 300, nullptr, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner, nullptr);
        RECT around{}, box{};
        GetWindowRect(owner, &around);
        std::thread user([&] {
            for (int i = 0; i < 500; ++i) {
                HWND shown = FindWindowW(nullptr, L"Placed");
                if (shown && IsWindowVisible(shown)) {
                    // Measured before the button is pressed, because the box is gone afterwards.
                    GetWindowRect(shown, &box);
                    PostMessageW(shown, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(shown, IDOK)));
                    return;
                }
                Sleep(10);
            }
        });
        Win32Dialogs dialogs(GetModuleHandleW(nullptr));
        dialogs.messageBoxFor(owner, "Text", "Placed", MessageButtons::Ok);
        user.join();
        DestroyWindow(owner);
        // The rectangle starts empty and stays so if the user thread never found the box, which
        // would make the checks below meaningless.
        ASSERT_GT(box.right, box.left) << c.name << ": no box seen";
        EXPECT_GE(box.left, work.left) << c.name;
        EXPECT_GE(box.top, work.top) << c.name;
        EXPECT_LE(box.right, work.right) << c.name;
        EXPECT_LE(box.bottom, work.bottom) << c.name;
        if (c.clamped) {
            // A box that was pushed back in rests against the edge it would have crossed.
            EXPECT_TRUE(box.right == work.right || box.bottom == work.bottom) << c.name;
        } else {
            // Left plus right is twice the middle, so no halving is needed: an owner from 20 to
            // 500 gives 520, and so does a box from 160 to 360. The tolerance of 1 is half a
            // pixel, for an odd difference in size.
            EXPECT_NEAR(box.left + box.right, around.left + around.right, 1) << c.name;
            EXPECT_NEAR(box.top + box.bottom, around.top + around.bottom, 1) << c.name;
        }
    }
}

// The user of a message box: finds it by its caption, reads its buttons' labels by id and
// presses `press`.
std::thread answerBox(const wchar_t* caption, int press, std::vector<std::wstring>& labels) {
    // The labels are filled through a reference and the caption is kept as a pointer, so the
    // caller must keep both alive and join the thread before reading the labels.
    return std::thread([caption, press, &labels] {
        for (int i = 0; i < 500; ++i) {
            HWND box = FindWindowW(nullptr, caption);
            if (box && IsWindowVisible(box)) {
                // Buttons the box lacks are skipped and the rest are listed in this fixed order of
                // ids, wherever they stand on the box.
                for (const int id : {IDOK, IDCANCEL, IDYES, IDNO})
                    if (HWND b = GetDlgItem(box, id)) labels.push_back(text(b));
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(press, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, press)));
                return;
            }
            Sleep(10);
        }
    });
}

TEST(Win32Dialogs, TheLabelsADialogIsGivenAreOnEveryKindOfBoxItOpens) {
    struct Case {
        MessageButtons buttons;
        int press;
        MessageAnswer answer;
        std::vector<std::wstring> labels;
    } cases[] = {
        {MessageButtons::Ok, IDOK, MessageAnswer::Ok, {L"Forts\u00e4tt"}},
        {MessageButtons::OkCancel, IDCANCEL, MessageAnswer::Cancel, {L"Forts\u00e4tt", L"Avbryt"}},
        {MessageButtons::YesNo, IDYES, MessageAnswer::Yes, {L"Ja", L"Nej"}},
    };
    for (const Case& c : cases) {
        Win32Dialogs dialogs(GetModuleHandleW(nullptr));
        Script script;
        MessageAnswer answer = MessageAnswer::Ok;
        std::vector<std::wstring> labels;
        script.open = [](Win32Dialog& d) { click(d, kIdOk); };
        script.command = [&](Win32Dialog& d, int) {
            Dialog& seam = d;  // as the game's dialogs call it
            seam.setMessageLabels({"Forts\xe4tt", "Avbryt", "Ja", "Nej"});
            // Started before the box opens, since messageBox returns only when this thread has
            // pressed a button.
            std::thread user = answerBox(L"Fr\u00e5ga", c.press, labels);
            answer = seam.messageBox("Text", "Fr\xe5ga", c.buttons);
            user.join();
            d.end(kIdOk);
        };
        dialogs.runModal(*ui::dialogTemplate(ui::kRegistrationDialogId), script, nullptr);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(labels, c.labels);
    }
}

TEST(Win32Dialogs, BackgroundWorkRunsOffTheDialogsThreadWhileTheDialogAnswersAndPaints) {
    Win32Dialogs dialogs(GetModuleHandleW(nullptr));
    Script script;
    std::vector<std::string> order;
    const DWORD dialogThread = GetCurrentThreadId();
    DWORD workThread = 0, doneThread = 0;
    // Set on the dialog's thread while the work polls it on another, hence atomic.
    std::atomic<bool> commandDuringWork{false};
    bool answered = false, painted = false, buttonsGreyed = false, waitPointer = false;
    bool busyDuringWork = false;
    script.open = [](Win32Dialog& d) { click(d, kIdOk); };
    script.command = [&](Win32Dialog& d, int id) {
        // This command arrives while the one for OK is still inside runInBackground, which must
        // keep handling messages for it to get here.
        if (id == 1002) {  // the sign-up button, pressed while the work runs
            // A system cursor is a shared handle, so equal handles mean the wait pointer is
            // showing.
            waitPointer = GetCursor() == LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT));
            commandDuringWork = true;
            return;
        }
        if (id != kIdOk) return;
        Dialog& seam = d;
        seam.enableControl(kIdOk, false);
        seam.enableControl(kIdCancel, false);
        const HWND hwnd = d.hwnd();
        // Returns only after the work and then the completion function have run, so the locals
        // both capture by reference remain valid throughout.
        seam.runInBackground(
            [&] {
                workThread = GetCurrentThreadId();
                order.push_back("work");
                busyDuringWork = dialogs.busy();
                buttonsGreyed = !IsWindowEnabled(GetDlgItem(hwnd, kIdOk)) &&
                                !IsWindowEnabled(GetDlgItem(hwnd, kIdCancel));
                // The dialog answers a message sent to it, and paints what is uncovered.
                DWORD_PTR result = 0;
                // A message sent from another thread is answered only when the dialog's thread
                // handles messages; if it were stuck, this would give up after two seconds.
                answered =
                    SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) != 0;
                RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
                for (int i = 0; i < 200 && !painted; ++i) {
                    // Nothing left to update means the dialog's thread has painted what was just
                    // invalidated.
                    painted = !GetUpdateRect(hwnd, nullptr, FALSE);
                    if (!painted) Sleep(10);
                }
                // Its controller still gets the buttons the user presses.
                PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(hwnd, 1002)));
                // Holds the work open for up to two seconds so that the button press falls within
                // it.
                for (int i = 0; i < 200 && !commandDuringWork; ++i) Sleep(10);
                order.push_back("work ends");
            },
            [&] {
                // Runs on the dialog's thread, where it can change controls directly.
                doneThread = GetCurrentThreadId();
                order.push_back("done");
                seam.enableControl(kIdOk, true);
            });
        order.push_back("returned");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hwnd, kIdOk)));
        EXPECT_FALSE(dialogs.busy());
        d.end(kIdOk);
    };
    EXPECT_EQ(dialogs.runModal(*ui::dialogTemplate(ui::kRegistrationDialogId), script, nullptr),
              kIdOk);
    // The two threads take turns in adding to this list: the dialog's thread adds nothing while
    // the work runs.
    EXPECT_EQ(order, (std::vector<std::string>{"work", "work ends", "done", "returned"}));
    EXPECT_NE(workThread, dialogThread);
    EXPECT_EQ(doneThread, dialogThread);
    EXPECT_TRUE(busyDuringWork);
    EXPECT_TRUE(buttonsGreyed);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(painted);
    EXPECT_TRUE(commandDuringWork);
    EXPECT_TRUE(waitPointer);
}

// Cancel during the work, or the program's quit, stops the wait at once: no `done`, the quit
// passed on, and the work runs out on its own thread with what it owns.
TEST(Win32Dialogs, BackgroundWorkIsAbandonedByCancelAndByQuit) {
    // Both ways of stopping run through the same steps; only the message the work posts differs.
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "cancel");
        Win32Dialogs dialogs(GetModuleHandleW(nullptr));
        Script script;
        const DWORD dialogThread = GetCurrentThreadId();
        struct Shared {
            std::atomic<bool> started{false}, release{false}, ended{false};
        };
        // Held by shared pointer and copied into the work, which goes on after runInBackground has
        // returned and so must not rely on this function's locals.
        auto shared = std::make_shared<Shared>();
        bool done = false, quitPassedOn = false;
        DWORD waited = 0;
        script.open = [](Win32Dialog& d) { click(d, kIdOk); };
        script.command = [&](Win32Dialog& d, int id) {
            Dialog& seam = d;
            if (id == kIdCancel) {
                // Called from the command that arrives during the wait, and it makes the outer
                // runInBackground return.
                seam.abandonBackground();
                return;
            }
            if (id != kIdOk) return;
            const HWND hwnd = d.hwnd();
            const DWORD start = GetTickCount();
            seam.runInBackground(
                [shared, hwnd, quit, dialogThread] {
                    shared->started = true;
                    // Posted by the work itself, so the wait has certainly begun its work when the
                    // cancel or quit comes in. The 3 is an exit code to recognise later.
                    if (quit)
                        PostThreadMessageW(dialogThread, WM_QUIT, 3, 0);
                    else
                        PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kIdCancel, BN_CLICKED), 0);
                    while (!shared->release) Sleep(5);
                    shared->ended = true;
                },
                [&] { done = true; });
            waited = GetTickCount() - start;
            MSG message;
            // Takes the quit out of the queue as well as checking its code; left there, it would
            // reach the dialog's own message loop.
            quitPassedOn =
                PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && message.wParam == 3;
            // An abandoned task no longer counts as busy, although its thread is still running.
            EXPECT_FALSE(dialogs.busy());
            d.end(kIdOk);
        };
        EXPECT_EQ(dialogs.runModal(*ui::dialogTemplate(ui::kRegistrationDialogId), script, nullptr),
                  kIdOk);
        EXPECT_TRUE(shared->started);
        EXPECT_FALSE(done);
        // The work cannot end before the release below, so the return of runInBackground shows
        // that it did not wait for it.
        EXPECT_FALSE(shared->ended);  // still running when the wait stopped
        EXPECT_LT(waited, 2000u);
        EXPECT_EQ(quitPassedOn, quit);
        // Lets the abandoned thread finish, and the loop then gives it up to two seconds to do so.
        shared->release = true;
        for (int i = 0; i < 200 && !shared->ended; ++i) Sleep(10);
        EXPECT_TRUE(shared->ended);
    }
}

}  // namespace
}  // namespace zavelle::platform::win32
