#include "platform/win32/Win32Dialogs.h"

#include <commctrl.h>

#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/eventlog/EventLog.h"
#include "platform/win32/DialogTemplateBuilder.h"
#include "platform/win32/SerialLog.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Window.h"

namespace zavelle::platform::win32 {

namespace {

using eventlog::LogEntry;

// A null owner, a window of another class and a window that no longer exists all give a null
// handle, which makes the dialog or box ownerless.
HWND hwndOf(WindowHandle owner) {
    auto* window = dynamic_cast<Win32Window*>(owner);
    return window && window->exists() ? window->hwnd() : nullptr;
}

const char* buttonsName(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return "ok";
        case MessageButtons::OkCancel:
            return "ok_cancel";
        case MessageButtons::YesNo:
            return "yes_no";
    }
    return "?";
}

std::string windowText(HWND hwnd) {
    if (!hwnd) return {};
    const int length = GetWindowTextLengthW(hwnd);
    if (length <= 0) return {};
    // The extra character is room for the terminating NUL that GetWindowTextW writes; the text is
    // then cut to the number of characters really copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return narrow(text);
}

// The double '&' of a label is one '&' of the text.
std::string unescapeLabel(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The first '&' of a pair is skipped and the second copied, so "a&&b" becomes "a&b" while
        // a single '&' stays as it is.
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '&') ++i;
        out.push_back(text[i]);
    }
    return out;
}

// `window` centred over `owner` (the monitor's work area without one, or while the owner
// is minimized), kept whole on that monitor's work area.
void centreOver(HWND window, HWND owner) {
    RECT mine, around;
    if (!GetWindowRect(window, &mine)) return;
    if (!owner || IsIconic(owner) || !GetWindowRect(owner, &around)) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return;
        around = monitor.rcWork;
    }
    const int width = mine.right - mine.left, height = mine.bottom - mine.top;
    int x = around.left + (around.right - around.left - width) / 2;
    int y = around.top + (around.bottom - around.top - height) / 2;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromRect(&around, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        if (x + width > work.right) x = work.right - width;
        if (y + height > work.bottom) y = work.bottom - height;
        if (x < work.left) x = work.left;
        if (y < work.top) y = work.top;
    }
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// A message box about to be shown on this thread: its owner, its labels, and whether to
// log it.
struct PendingBox {
    HHOOK hook = nullptr;
    HWND owner = nullptr;
    const Win32Dialogs::Labels* labels = nullptr;
    bool logging = false;
    std::string caption;
};
// A hook procedure gets no user pointer, so messageBoxFor leaves the box's data here. The hook
// runs on the thread that installed it, hence one pointer for each thread.
thread_local PendingBox* pendingBox = nullptr;

// The box's buttons get their labels once it exists, before it is first shown, and a box
// with an owner stands over it (the system centres it on the screen). One without an owner
// (the start-up error) is left where the system puts it.
LRESULT CALLBACK boxHook(int code, WPARAM wParam, LPARAM lParam) {
    PendingBox* box = pendingBox;
    if (!box) return CallNextHookEx(nullptr, code, wParam, lParam);
    const HHOOK hook = box->hook;
    if (code == HCBT_ACTIVATE) {
        const auto hwnd = reinterpret_cast<HWND>(wParam);
        if (box->owner) centreOver(hwnd, box->owner);
        if (const Win32Dialogs::Labels* l = box->labels) {
            const std::pair<int, const std::string*> buttons[] = {
                {IDOK, &l->ok}, {IDCANCEL, &l->cancel}, {IDYES, &l->yes}, {IDNO, &l->no}};
            for (const auto& [id, label] : buttons)
                if (!label->empty() && GetDlgItem(hwnd, id))
                    SetDlgItemTextW(hwnd, id, widenLabel(*label).c_str());
        }
        if (box->logging) {
            // The buttons as the box shows them, by their ids.
            std::vector<std::pair<int, std::string>> shown;
            for (const int id : {IDOK, IDCANCEL, IDYES, IDNO})
                if (HWND button = GetDlgItem(hwnd, id))
                    shown.emplace_back(id, unescapeLabel(windowText(button)));
            RECT r{};
            GetWindowRect(hwnd, &r);
            writeLog(LogEntry("message_box_shown")
                         .add("caption", std::string_view(box->caption))
                         .add("labels", shown)
                         .add("rect", rectText(r)));
        }
        UnhookWindowsHookEx(hook);
        box->hook = nullptr;
        pendingBox = nullptr;
        return 0;
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

// Keys down when a dialog or box opened: their messages are dropped on this thread until
// each is released (the box of a dialog starts with what is down then, the dialog's too).
class HeldKeyFilter {
  public:
    HeldKeyFilter() : previous_(current) {
        for (int vk = 8; vk < 255; ++vk)
            if (GetAsyncKeyState(vk) & 0x8000) held_.insert(vk);
        if (!held_.empty())
            hook_ = SetWindowsHookExW(WH_GETMESSAGE, &filter, nullptr, GetCurrentThreadId());
        current = this;
    }
    ~HeldKeyFilter() {
        if (hook_) UnhookWindowsHookEx(hook_);
        current = previous_;
    }
    HeldKeyFilter(const HeldKeyFilter&) = delete;
    HeldKeyFilter& operator=(const HeldKeyFilter&) = delete;

  private:
    static LRESULT CALLBACK filter(int code, WPARAM wParam, LPARAM lParam) {
        HeldKeyFilter* self = current;
        if (code == HC_ACTION && wParam == PM_REMOVE && self) {
            MSG* msg = reinterpret_cast<MSG*>(lParam);
            const UINT m = msg->message;
            if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) {
                const int vk = static_cast<int>(msg->wParam);
                if (self->held_.count(vk)) {
                    if (m == WM_KEYUP || m == WM_SYSKEYUP) self->held_.erase(vk);
                    msg->message = WM_NULL;
                }
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline thread_local HeldKeyFilter* current = nullptr;
    HeldKeyFilter* previous_;
    std::set<int> held_;
    HHOOK hook_ = nullptr;
};

// A read-only multi-line text leaves ESC, ENTER and the arrows' neighbours to the dialog
// manager, as a dialog's other controls do.
LRESULT CALLBACK readOnlyTextProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR id, DWORD_PTR) {
    if (message == WM_GETDLGCODE) {
        const LRESULT code = DefSubclassProc(hwnd, message, wParam, lParam);
        const auto* msg = reinterpret_cast<const MSG*>(lParam);
        const bool dialogKey = msg && msg->message == WM_KEYDOWN &&
                               (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE);
        return dialogKey ? code & ~(DLGC_WANTALLKEYS | DLGC_WANTMESSAGE) : code;
    }
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &readOnlyTextProc, id);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// The vertical scroll bar of a multi-line text only when its lines do not fit.
void fitScrollBar(HWND edit) {
    RECT client;
    if (!edit || !GetClientRect(edit, &client)) return;
    HDC dc = GetDC(edit);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    const bool measured = GetTextMetricsW(dc, &metrics) != 0;
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    if (!measured || metrics.tmHeight <= 0) return;
    // Without the bar the lines are wider, so no fewer fit.
    ShowScrollBar(edit, SB_VERT, FALSE);
    const LRESULT lines = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
    const LONG visible = (client.bottom - client.top) / metrics.tmHeight;
    if (lines > visible) ShowScrollBar(edit, SB_VERT, TRUE);
}

}  // namespace

// A title bar shows '&' as it is, so the text is widened without the doubling that labels need.
void Win32Dialog::setTitle(const std::string& text) { SetWindowTextW(hwnd_, widen(text).c_str()); }

// Reads back what setControlText wrote: labels had each '&' doubled and are undoubled here, while
// an edit's text is returned as it stands. An id that the template lacks gives an empty text.
std::string Win32Dialog::controlText(int controlId) const {
    const ControlTemplate* c = t_.control(controlId);
    if (!c) return {};
    std::string text = windowText(GetDlgItem(hwnd_, controlId));
    return c->kind == ControlKind::Edit ? text : unescapeLabel(text);
}

void Win32Dialog::setControlText(int controlId, const std::string& text) {
    const ControlTemplate* c = t_.control(controlId);
    if (!c) return;
    // An edit control needs CR LF line ends and shows '&' literally; the other kinds treat '&' as
    // a mnemonic mark, so it must be doubled.
    const std::wstring shown = c->kind == ControlKind::Edit ? widenLines(text) : widenLabel(text);
    SetDlgItemTextW(hwnd_, controlId, shown.c_str());
}

void Win32Dialog::limitText(int controlId, int chars) {
    const ControlTemplate* c = t_.control(controlId);
    if (c && c->kind == ControlKind::Edit && chars > 0)
        SendDlgItemMessageW(hwnd_, controlId, EM_LIMITTEXT, static_cast<WPARAM>(chars), 0);
}

void Win32Dialog::focusControl(int controlId) {
    HWND control = GetDlgItem(hwnd_, controlId);
    if (!control) return;
    // Remembered even when the message is sent at once: the WM_INITDIALOG handler reads it to
    // choose the first focus, and 0 there means that none was asked for.
    focus_ = controlId;
    // While opening, the focus is set when the dialog procedure returns from WM_INITDIALOG.
    if (!opening_) SendMessageW(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
}

void Win32Dialog::end(int result) {
    // Set before the dialog closes so that WM_INITDIALOG can tell that onOpen has already ended it
    // and leave the focus alone. EndDialog itself just marks the dialog; the window goes once its
    // procedure has returned.
    ended_ = true;
    result_ = result;
    EndDialog(hwnd_, result);
}

MessageAnswer Win32Dialog::messageBox(const std::string& text, const std::string& caption,
                                      MessageButtons buttons) {
    // Without labels set on this dialog a null pointer is passed, and the box keeps the system's
    // button texts.
    return system_.messageBoxFor(hwnd_, text, caption, buttons, haveLabels_ ? &labels_ : nullptr);
}

void Win32Dialog::setMessageLabels(const MessageLabels& labels) {
    setBoxLabels({labels.ok, labels.cancel, labels.yes, labels.no});
}

void Win32Dialog::enableControl(int controlId, bool enabled) {
    if (HWND control = GetDlgItem(hwnd_, controlId)) EnableWindow(control, enabled ? TRUE : FALSE);
}

void Win32Dialog::runInBackground(const std::function<void()>& work,
                                  const std::function<void()>& done) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!event || working_) {
        // No event to wait on (or work already running): the work runs here, in turn.
        if (event) CloseHandle(event);
        work();
        done();
        return;
    }
    // Shared with the thread, which may outlive this call when the work is abandoned.
    std::shared_ptr<void> finished(event, CloseHandle);
    working_ = true;
    abandoned_ = false;
    ++system_.busyCount_;
    if (logging_) {
        // Where its push buttons are on the screen, so that a test can look at them.
        std::vector<std::pair<int, std::string>> places;
        for (const ControlTemplate& c : t_.controls) {
            RECT r;
            if ((c.kind == ControlKind::PushButton || c.kind == ControlKind::DefaultPushButton) &&
                GetWindowRect(GetDlgItem(hwnd_, c.id), &r))
                places.emplace_back(c.id, std::to_string(r.left) + "," + std::to_string(r.top) +
                                              "," + std::to_string(r.right) + "," +
                                              std::to_string(r.bottom));
        }
        writeLog(LogEntry("dialog_busy")
                     .add("id", std::int64_t{t_.id})
                     .add("busy", true)
                     .add("button_rects", places));
    }
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
    std::thread worker([work, finished] {
        work();
        SetEvent(finished.get());
    });
    // The dialog's messages, and those of every window of this thread, until the work ends,
    // is abandoned, the dialog ends or goes, or the program quits.
    bool quit = false;
    WPARAM quitCode = 0;
    bool workDone = false;
    for (;;) {
        workDone = WaitForSingleObject(finished.get(), 0) == WAIT_OBJECT_0;
        if (workDone || abandoned_ || ended_ || quit || !IsWindow(hwnd_)) break;
        HANDLE wait = finished.get();
        MsgWaitForMultipleObjectsEx(1, &wait, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (!abandoned_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;  // passed on below
                quitCode = msg.wParam;
                break;
            }
            if (!IsWindow(hwnd_) || !IsDialogMessageW(hwnd_, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
    }
    --system_.busyCount_;
    working_ = false;
    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
    if (logging_)
        writeLog(LogEntry("dialog_busy")
                     .add("id", std::int64_t{t_.id})
                     .add("busy", false)
                     .add("abandoned", !workDone));
    if (workDone) {
        worker.join();
        done();
    } else {
        worker.detach();
    }
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

void Win32Dialog::centreOverOwner() { centreOver(hwnd_, GetWindow(hwnd_, GW_OWNER)); }

INT_PTR CALLBACK Win32Dialog::dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<Win32Dialog*>(lParam);
        // The object's address arrives with WM_INITDIALOG alone and is stored for the messages
        // after it. Those sent earlier, such as WM_SETFONT, find no object and get the default
        // handling.
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        self->hwnd_ = hwnd;
        return self->handle(message, wParam, lParam);
    }
    auto* self = reinterpret_cast<Win32Dialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    return self ? self->handle(message, wParam, lParam) : FALSE;
}

INT_PTR Win32Dialog::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            centreOverOwner();
            opening_ = true;
            controller_.onOpen(*this);
            opening_ = false;
            for (const ControlTemplate& c : t_.controls) {
                const std::uint32_t text = kMultiLine | kReadOnly;
                if (c.kind != ControlKind::Edit || (c.style & text) != text) continue;
                HWND control = GetDlgItem(hwnd_, c.id);
                SetWindowSubclass(control, &readOnlyTextProc, 1, 0);
                if (c.style & kVScroll) fitScrollBar(control);
            }
            if (logging_) {
                std::vector<std::pair<int, std::string>> controls;
                // A password field shows only that it holds something.
                for (const ControlTemplate& c : t_.controls) {
                    std::string text = controlText(c.id);
                    if ((c.style & kPassword) && !text.empty()) text = "***";
                    controls.emplace_back(c.id, std::move(text));
                }
                writeLog(LogEntry("dialog")
                             .add("id", std::int64_t{t_.id})
                             .add("title", std::string_view(windowText(hwnd_)))
                             .add("controls", controls)
                             .add("focus", std::int64_t{focus_}));
            }
            // The focus the controller asked for, else the first control the tab key
            // reaches, passing over read-only texts (the focus would select all of a long
            // text), else the default button.
            int focus = focus_;
            for (const ControlTemplate& c : t_.controls) {
                if (focus) break;
                const bool readOnly = c.kind == ControlKind::Edit && (c.style & kReadOnly);
                if ((c.style & kTabStop) && !readOnly) focus = c.id;
            }
            for (const ControlTemplate& c : t_.controls)
                if (!focus && c.kind == ControlKind::DefaultPushButton) focus = c.id;
            if (focus && !ended_) {
                SetFocus(GetDlgItem(hwnd_, focus));
                return FALSE;  // the focus is set
            }
            return TRUE;
        }
        case WM_COMMAND: {
            // Button clicks, and ENTER (the default button's id) and ESC (Cancel) from the
            // dialog manager; an edit's notifications are not commands.
            if (HIWORD(wParam) != BN_CLICKED) return FALSE;
            controller_.onCommand(*this, LOWORD(wParam));
            return TRUE;
        }
        case WM_CLOSE:
            controller_.onCommand(*this, kIdCancel);
            return TRUE;
        case WM_MOVE:
            controller_.onMove(*this);
            return FALSE;
        case WM_ACTIVATE:
            // On screen and taking the keyboard: the end-to-end tests wait for this.
            if (LOWORD(wParam) != WA_INACTIVE && !shown_) {
                shown_ = true;
                if (logging_) writeLog(LogEntry("dialog_shown").add("id", std::int64_t{t_.id}));
            }
            return FALSE;
        case WM_SETCURSOR:
            // Over the dialog and its controls while its work runs: the wait pointer.
            if (!working_) return FALSE;
            SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
            SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, TRUE);
            return TRUE;
        case WM_CTLCOLORSTATIC: {
            // The long read-only text: white text cells on the light grey control.
            const ControlTemplate* c = t_.control(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
            const std::uint32_t wanted = kMultiLine | kReadOnly | kVScroll;
            if (!c || c->kind != ControlKind::Edit || (c->style & wanted) != wanted) return FALSE;
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkColor(dc, RGB(255, 255, 255));
            SetTextColor(dc, RGB(0, 0, 0));
            return reinterpret_cast<INT_PTR>(GetStockObject(LTGRAY_BRUSH));
        }
        default:
            break;
    }
    return FALSE;
}

int Win32Dialogs::runModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                           WindowHandle owner) {
    const std::vector<WORD> words = buildDialogTemplate(dialogTemplate);
    Win32Dialog dialog(dialogTemplate, controller, *this);
    dialog.logging_ = logging_;
    HeldKeyFilter held;
    const INT_PTR result = DialogBoxIndirectParamW(
        instance_, reinterpret_cast<LPCDLGTEMPLATEW>(words.data()), hwndOf(owner),
        &Win32Dialog::dialogProc, reinterpret_cast<LPARAM>(&dialog));
    const int value = result == -1 ? kIdCancel : static_cast<int>(result);
    if (logging_)
        writeLog(LogEntry("dialog_closed")
                     .add("id", std::int64_t{dialogTemplate.id})
                     .add("result", std::int64_t{value}));
    return value;
}

MessageAnswer Win32Dialogs::messageBox(WindowHandle owner, const std::string& text,
                                       const std::string& caption, MessageButtons buttons) {
    // The program's own boxes (English texts) get the default labels, as on every system.
    static const MessageLabels defaults;
    const Labels labels{defaults.ok, defaults.cancel, defaults.yes, defaults.no};
    return messageBoxFor(hwndOf(owner), text, caption, buttons, &labels);
}

MessageAnswer Win32Dialogs::messageBoxFor(HWND owner, const std::string& text,
                                          const std::string& caption, MessageButtons buttons,
                                          const Labels* labels) {
    UINT type = MB_OK;
    if (buttons == MessageButtons::OkCancel) type = MB_OKCANCEL;
    if (buttons == MessageButtons::YesNo) type = MB_YESNO;
    if (!owner) type |= MB_TASKMODAL | MB_SETFOREGROUND;
    PendingBox box;
    box.owner = owner;
    box.labels = labels;
    box.logging = logging_;
    box.caption = caption;
    if (owner || labels || logging_) {
        box.hook = SetWindowsHookExW(WH_CBT, &boxHook, nullptr, GetCurrentThreadId());
        if (box.hook) pendingBox = &box;
    }
    int pressed = 0;
    {
        HeldKeyFilter held;
        pressed = MessageBoxW(owner, widenLines(text).c_str(), widen(caption).c_str(), type);
    }
    if (box.hook) UnhookWindowsHookEx(box.hook);  // never shown
    pendingBox = nullptr;
    MessageAnswer answer = MessageAnswer::Ok;
    switch (pressed) {
        case IDCANCEL:
            answer = MessageAnswer::Cancel;
            break;
        case IDYES:
            answer = MessageAnswer::Yes;
            break;
        case IDNO:
            answer = MessageAnswer::No;
            break;
        default:
            // A box the system could not show counts as its safe choice.
            answer = pressed == IDOK                       ? MessageAnswer::Ok
                     : buttons == MessageButtons::Ok       ? MessageAnswer::Ok
                     : buttons == MessageButtons::OkCancel ? MessageAnswer::Cancel
                                                           : MessageAnswer::No;
            break;
    }
    if (logging_)
        writeLog(LogEntry("message_box")
                     .add("text", text)
                     .add("caption", caption)
                     .add("buttons", std::string_view(buttonsName(buttons)))
                     .add("answer", std::string_view(eventlog::answerName(answer))));
    return answer;
}

}  // namespace zavelle::platform::win32
