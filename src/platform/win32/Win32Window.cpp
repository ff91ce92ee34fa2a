#include "platform/win32/Win32Window.h"

#include <algorithm>

#include "platform/DialogTemplate.h"
#include "platform/MenuTemplate.h"
#include "platform/Resources.h"
#include "platform/Services.h"
#include "platform/common/IconDirectory.h"
#include "platform/eventlog/EventLog.h"
#include "platform/win32/SerialLog.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Dialogs.h"

namespace zavelle::platform::win32 {

namespace {

using eventlog::LogEntry;

constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED

// Entry points of newer systems, taken at run time so the program also starts without them.
template <typename F>
F user32Entry(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                  : nullptr;
}

UINT dpiOf(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    // Looked up once, at the first call; a null result is remembered too, and the screen's own DPI
    // is used from then on.
    static const auto getDpiForWindow = user32Entry<GetDpiForWindowFn>("GetDpiForWindow");
    if (getDpiForWindow && hwnd) {
        const UINT dpi = getDpiForWindow(hwnd);
        if (dpi > 0) return dpi;
    }
    // Used when the entry point is missing, there is no window yet, or the window's DPI comes back
    // as 0. If the screen cannot be asked either, 96 is assumed.
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The outer rectangle of a window whose client area is `width` x `height`.
RECT outerRect(DWORD style, bool menu, int width, int height, UINT dpi) {
    RECT r{0, 0, width, height};
    using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = user32Entry<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    // The frame pushes left and top below zero, so callers take right - left and bottom - top as
    // the size. The older call serves when the DPI-aware one is missing or fails.
    if (!adjustForDpi || !adjustForDpi(&r, style, menu ? TRUE : FALSE, 0, dpi))
        AdjustWindowRectEx(&r, style, menu ? TRUE : FALSE, 0);
    return r;
}

// The icon at `size` pixels: from the program's own icon resource, else from the embedded
// icon file (its entry nearest the size).
HICON loadIcon(HINSTANCE instance, int iconId, int size) {
    if (iconId > 0) {
        if (HANDLE icon = LoadImageW(instance, MAKEINTRESOURCEW(iconId), IMAGE_ICON, size, size,
                                     LR_DEFAULTCOLOR))
            return static_cast<HICON>(icon);
    }
    Resources* resources = services().resources;
    ResourceBlob blob;
    if (!resources || !resources->find(ResourceType::ICON, iconId, blob)) return nullptr;
    const std::vector<common::IconPicture> pictures = common::iconPictures(blob.data, blob.size);
    const common::IconPicture* best = common::nearestIcon(pictures, size);
    if (!best) return nullptr;
    return CreateIconFromResourceEx(const_cast<PBYTE>(best->data), static_cast<DWORD>(best->size),
                                    TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
}

}  // namespace

Win32Window::Win32Window(HINSTANCE instance) : instance_(instance) {}

Win32Window::~Win32Window() {
    // Key messages still queued are taken (and dropped): under Wine the system's key state
    // learns of a release only when its message is taken, and a key left down would be
    // down for the next program (ENTER that chose Quit in a menu held a new copy's start).
    MSG msg;
    for (int i = 0; i < 256 && PeekMessageW(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);
         ++i) {
    }
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    for (Button& b : buttons_)
        if (b.font) DeleteObject(b.font);
    if (font_) DeleteObject(font_);
    UnregisterClassW(kClassName, instance_);
}

bool Win32Window::create(const WindowSpec& spec, WindowListener* listener) {
    if (hwnd_) return false;
    spec_ = spec;
    listener_ = listener;

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &Win32Window::windowProc;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kClassName;
    wc.hIcon = loadIcon(instance_, spec.iconId, GetSystemMetrics(SM_CXICON));
    wc.hIconSm = loadIcon(instance_, spec.iconId, GetSystemMetrics(SM_CXSMICON));
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

    HMENU bar = nullptr;
    if (spec.menu) {
        bar = CreateMenu();
        buildMenu(bar, spec.menu->items);
    }
    hasMenu_ = bar != nullptr;
    spec_.menu = nullptr;  // the core's, not kept
    const RECT r = outerRect(kWindowedStyle, bar != nullptr, spec.clientWidth, spec.clientHeight,
                             dpiOf(nullptr));
    hwnd_ = CreateWindowExW(0, kClassName, widen(spec.title).c_str(), kWindowedStyle, CW_USEDEFAULT,
                            CW_USEDEFAULT, r.right - r.left, r.bottom - r.top, nullptr, bar,
                            instance_, this);
    if (!hwnd_) {
        if (bar) DestroyMenu(bar);
        hasMenu_ = false;
        return false;
    }
    updateDpi();
    applyFont();
    resizeWindowed();
    dc_ = GetDC(hwnd_);
    ShowWindow(hwnd_, SW_SHOWDEFAULT);
    UpdateWindow(hwnd_);
    return true;
}

void Win32Window::buildMenu(HMENU handle, const std::vector<MenuItem>& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        const UINT grayed = item.grayed ? MF_GRAYED : 0;
        if (!item.items.empty()) {
            HMENU sub = CreatePopupMenu();
            buildMenu(sub, item.items);
            AppendMenuW(handle, MF_POPUP | MF_STRING | grayed, reinterpret_cast<UINT_PTR>(sub),
                        widenLabel(item.text).c_str());
        } else {
            AppendMenuW(handle, MF_STRING | grayed, item.id, widenLabel(item.text).c_str());
            if (item.radioGroup != 0) renderItem(handle, static_cast<UINT>(i), TRUE, item);
        }
    }
}

// A command entry's text, greying and mark (a radio entry shows the bullet when marked), by
// position (`byPosition`) or by command id anywhere in the menu `handle`.
bool Win32Window::renderItem(HMENU handle, UINT item, BOOL byPosition, const MenuItem& data) {
    const std::wstring label = widenLabel(data.text);
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
    info.fType = MFT_STRING | (data.radioGroup != 0 ? MFT_RADIOCHECK : 0);
    info.fState = (data.grayed ? MFS_GRAYED : MFS_ENABLED) | (data.checked ? MFS_CHECKED : 0);
    info.dwTypeData = const_cast<wchar_t*>(label.c_str());
    return SetMenuItemInfoW(handle, item, byPosition, &info);
}

void Win32Window::pump() {
    MSG msg;
    // Bounded, so that a flood of messages cannot keep the frame from running.
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void Win32Window::clientSize(int& width, int& height) const {
    width = spec_.clientWidth;
    height = spec_.clientHeight;
    if (!hwnd_ || !fullScreen_) return;
    RECT r;
    // In full screen the core counts the monitor's own pixels, so that it takes the largest
    // whole factor they allow (3 on 1920 x 1080 at 192 DPI, where its own would give 2).
    if (GetClientRect(hwnd_, &r) && r.right > 1 && r.bottom > 1) {
        width = r.right;
        height = r.bottom;
    }
}

void Win32Window::present(const std::uint8_t* pixels, int width, int height, int stride,
                          const ColourTable& colours, const PicturePlacement& placement) {
    if (!hwnd_ || !pixels || width <= 0 || height <= 0 || stride < width) return;
    // A pass that changed nothing on screen paints nothing: exposures repaint on their own.
    const bool moved =
        repaintAll_ || cache_.empty() || !common::samePlace(placement, cache_.placement());
    if (!cache_.update(pixels, width, height, stride, colours, placement) && !moved) return;
    if (IsIconic(hwnd_) || !dc_) return;
    if (moved) paintBorder(dc_);
    paint(dc_);
    repaintAll_ = false;
    GdiFlush();
    if (logging_) logPlacement();
}

void Win32Window::paint(HDC dc) {
    if (cache_.empty()) return;
    const int k = unit();
    const PicturePlacement& at = cache_.placement();
    dib_.paint(dc, cache_.indices().data(), cache_.width(), cache_.height(), cache_.width(),
               cache_.colours(), at.x * k, at.y * k, std::max(1, at.scale) * k);
}

// Black around the picture; the buttons are clipped out by the window's style.
void Win32Window::paintBorder(HDC dc) {
    RECT client;
    if (!GetClientRect(hwnd_, &client)) return;
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    if (cache_.empty()) {
        FillRect(dc, &client, black);
        return;
    }
    const PicturePlacement& at = cache_.placement();
    const int k = unit(), scale = std::max(1, at.scale) * k;
    const RECT picture{at.x * k, at.y * k, at.x * k + cache_.width() * scale,
                       at.y * k + cache_.height() * scale};
    const RECT bands[4] = {
        {client.left, client.top, client.right, picture.top},
        {client.left, picture.bottom, client.right, client.bottom},
        {client.left, picture.top, picture.left, picture.bottom},
        {picture.right, picture.top, client.right, picture.bottom},
    };
    for (const RECT& band : bands)
        if (band.right > band.left && band.bottom > band.top) FillRect(dc, &band, black);
}

bool Win32Window::setFullScreen(bool on) {
    if (!hwnd_) return false;
    if (on == fullScreen_) return true;
    if (on) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (!GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor))
            return false;
        GetWindowRect(hwnd_, &windowedRect_);
        fullScreen_ = true;
        SetWindowLongPtrW(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(kFullScreenStyle | WS_VISIBLE));
        const RECT& m = monitor.rcMonitor;
        SetWindowPos(hwnd_, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    } else {
        fullScreen_ = false;
        SetWindowLongPtrW(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(kWindowedStyle | WS_VISIBLE));
        SetWindowPos(hwnd_, nullptr, windowedRect_.left, windowedRect_.top,
                     windowedRect_.right - windowedRect_.left,
                     windowedRect_.bottom - windowedRect_.top,
                     SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE);
        resizeWindowed();
    }
    // The units changed (at a DPI factor above 1): the picture on screen is placed anew by
    // the next pass, and the buttons stand where the core's numbers now mean until it moves
    // them (it does not where its numbers stay the same).
    if (dpiScale_ != 1) {
        cache_.forget();
        for (Button& b : buttons_) placeButton(b);
    }
    repaintAll_ = true;
    InvalidateRect(hwnd_, nullptr, FALSE);
    return true;
}

bool Win32Window::isActive() const { return hwnd_ && GetForegroundWindow() == hwnd_; }

bool Win32Window::mainWindowInFront() { return isActive(); }

void Win32Window::showMenu(const Menu& menu) {
    if (!hwnd_ || !hasMenu_) return;
    HMENU bar = GetMenu(hwnd_);
    auto render = [&](const auto& self, HMENU handle, const std::vector<MenuItem>& items) -> void {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const MenuItem& item = items[i];
            const auto position = static_cast<UINT>(i);
            if (item.items.empty()) {
                renderItem(handle, position, TRUE, item);
                continue;
            }
            HMENU sub = GetSubMenu(handle, static_cast<int>(i));
            ModifyMenuW(handle, position,
                        MF_BYPOSITION | MF_POPUP | MF_STRING | (item.grayed ? MF_GRAYED : 0),
                        reinterpret_cast<UINT_PTR>(sub), widenLabel(item.text).c_str());
            if (sub) self(self, sub, item.items);
        }
    };
    render(render, bar, menu.items);
    DrawMenuBar(hwnd_);
    if (logging_) logWindowTexts(menu);
}

void Win32Window::updateMenuItem(const MenuItem& item) {
    if (!hwnd_ || !hasMenu_ || item.id == 0) return;
    renderItem(GetMenu(hwnd_), item.id, FALSE, item);
    if (logging_) writeLog(LogEntry("menu_marks").add("marks", marksShown()));
}

// The radio entries by id as the system's menus have them: "radio" for the bullet of the
// entry in force, "" for none.
std::vector<std::pair<int, std::string>> Win32Window::marksShown() const {
    std::vector<std::pair<int, std::string>> marks;
    if (!hwnd_ || !hasMenu_) return marks;
    HMENU bar = GetMenu(hwnd_);
    for (int top = 0; top < GetMenuItemCount(bar); ++top) {
        HMENU sub = GetSubMenu(bar, top);
        for (int i = 0; sub && i < GetMenuItemCount(sub); ++i) {
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
            if (!GetMenuItemInfoW(sub, static_cast<UINT>(i), TRUE, &info) ||
                !(info.fType & MFT_RADIOCHECK))
                continue;
            marks.emplace_back(static_cast<int>(info.wID),
                               (info.fState & MFS_CHECKED) ? "radio" : "");
        }
    }
    return marks;
}

ButtonHandle Win32Window::createButton(const std::string& text, int x, int y, int width, int height,
                                       bool multiline) {
    if (!hwnd_) return 0;
    const bool lines = multiline || text.find('\n') != std::string::npos;
    const DWORD style =
        WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_LEFT | (lines ? BS_MULTILINE : 0);
    const int k = unit();
    HWND button = CreateWindowExW(0, L"BUTTON", widenLabel(text).c_str(), style, x * k, y * k,
                                  width * k, height * k, hwnd_, nullptr, instance_, nullptr);
    if (!button) return 0;
    if (font_) SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    buttons_.push_back(Button{button, text, x, y, width, height, width});
    fitCaption(buttons_.back());
    return static_cast<ButtonHandle>(buttons_.size());
}

void Win32Window::setButtonText(ButtonHandle button, const std::string& text) {
    if (!hwnd_ || button <= 0 || static_cast<std::size_t>(button) > buttons_.size()) return;
    Button& b = buttons_[static_cast<std::size_t>(button) - 1];
    b.text = text;
    SetWindowTextW(b.hwnd, widenLabel(text).c_str());
    b.fittedFor = 0;
    fitCaption(b);
}

void Win32Window::moveButton(ButtonHandle button, int x, int y, int width, int height) {
    if (!hwnd_ || button <= 0 || static_cast<std::size_t>(button) > buttons_.size()) return;
    Button& b = buttons_[static_cast<std::size_t>(button) - 1];
    b.x = x;
    b.y = y;
    b.width = width;
    b.height = height;
    placeButton(b);
}

void Win32Window::placeButton(Button& b) {
    const int k = unit();
    MoveWindow(b.hwnd, b.x * k, b.y * k, b.width * k, b.height * k, TRUE);
    fitCaption(b);
    RECT r;
    if (logging_ && GetWindowRect(b.hwnd, &r))
        writeLog(LogEntry("button_place")
                     .add("button", static_cast<std::int64_t>(&b - buttons_.data() + 1))
                     .add("rect", std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                                      std::to_string(r.right) + "," + std::to_string(r.bottom)));
}

// The caption's font: the message font, grown with the button (full screen doubles both),
// and then as large as lets the caption, wrapped between words, fit inside the button's
// edges with a margin; in steps of 5 %, down to a third.
void Win32Window::fitCaption(Button& b) {
    if (!haveBaseFont_ || !b.hwnd || b.baseWidth <= 0) return;
    // Monitor pixels to one of the button as created: the DPI factor windowed, the
    // picture's whole factor in full screen.
    const int f = unit() * std::max(1, b.width / b.baseWidth);
    const int width = b.width * unit(), height = b.height * unit();
    const int fitted = width * 65536 + height;
    if (b.fittedFor == fitted && b.font) return;
    // The button puts a left-aligned caption a few pixels in from its edge by itself.
    const int marginX = 7 * f, marginY = 4 * f;
    const int availWidth = width - 2 * marginX, availHeight = height - 2 * marginY;
    const std::wstring text = widenLabel(b.text);
    HDC dc = GetDC(b.hwnd);
    if (!dc) return;
    LOGFONTW lf = baseFont_;
    // The message font is the one at the window's DPI, which the window's factor stands for.
    const LONG base = baseFont_.lfHeight * f / dpiScale_;
    HFONT font = nullptr;
    for (int percent = 100; percent >= 35; percent -= 5) {
        if (font) DeleteObject(font);
        lf.lfHeight = base * percent / 100;
        if (lf.lfHeight == 0) lf.lfHeight = base < 0 ? -1 : 1;
        font = CreateFontIndirectW(&lf);
        if (!font) break;
        HGDIOBJ old = SelectObject(dc, font);
        // The button breaks a line only where it is wider than the button itself: a line
        // fits with room to spare, or it is surely broken by the button and its lines do.
        RECT line{0, 0, 0, 0};
        DrawTextW(dc, text.c_str(), -1, &line, DT_CALCRECT | DT_LEFT);
        RECT wrapped{0, 0, width - 2 * 4 * f, 0};
        DrawTextW(dc, text.c_str(), -1, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_LEFT);
        SelectObject(dc, old);
        const bool oneLine = line.right <= availWidth && line.bottom <= availHeight;
        // A word too long for the width makes the rectangle wider rather than breaking.
        const bool broken = line.right > width - 2 * f && wrapped.right <= availWidth &&
                            wrapped.bottom <= availHeight;
        if (oneLine || broken) break;
    }
    ReleaseDC(b.hwnd, dc);
    if (!font) return;
    SendMessageW(b.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (b.font) DeleteObject(b.font);
    b.font = font;
    b.fittedFor = fitted;
}

// Tells whether a key is down or was pressed since the last call. A short tap between two calls
// sets pressed_ and clears down_ again, so the next call gives true and the one after it false.
bool Win32Window::query(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return false;
    const auto k = static_cast<std::size_t>(virtualKey);
    // Asked either way, so a press meant for another program is used up here.
    const bool held = (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
    // The stored press is used up even when the answer below is false, so it cannot surface later
    // when the window is active again.
    const bool pressed = pressed_[k];
    pressed_[k] = false;
    // Before the window exists only "held now" counts: the wait for ENTER at start-up.
    if (!hwnd_) return held;
    if (!isActive()) return false;
    // Held: went down in this window and is still down.
    if (!held) down_[k] = false;
    return down_[k] || pressed;
}

void Win32Window::forgetKeys() {
    pressed_.fill(false);
    down_.fill(false);
}

// The monitor's DPI over 96, rounded down, and no larger than lets the whole window fit
// the monitor's work area (a small screen at a large DPI setting would cut the panel off).
void Win32Window::updateDpi() {
    const UINT dpi = dpiOf(hwnd_);
    int scale = std::max(1, static_cast<int>(dpi / 96));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    HMONITOR handle = hwnd_ ? MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST)
                            : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    if (GetMonitorInfoW(handle, &monitor)) {
        const RECT& work = monitor.rcWork;
        const bool menu = hwnd_ ? GetMenu(hwnd_) != nullptr : hasMenu_;
        for (; scale > 1; --scale) {
            const RECT r = outerRect(kWindowedStyle, menu, spec_.clientWidth * scale,
                                     spec_.clientHeight * scale, dpi);
            if (r.right - r.left <= work.right - work.left &&
                r.bottom - r.top <= work.bottom - work.top)
                break;
        }
    }
    dpiScale_ = scale;
}

// The buttons' font: the system's message font at the window's DPI.
void Win32Window::applyFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    static const auto forDpi = user32Entry<ForDpiFn>("SystemParametersInfoForDpi");
    const UINT dpi = dpiOf(hwnd_);
    bool ok = forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    if (!ok) ok = SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    HFONT font = ok ? CreateFontIndirectW(&metrics.lfMessageFont) : nullptr;
    if (!font) return;
    baseFont_ = metrics.lfMessageFont;
    haveBaseFont_ = true;
    if (font_) DeleteObject(font_);
    font_ = font;
    for (Button& b : buttons_) {
        b.fittedFor = 0;
        fitCaption(b);
    }
}

// Windowed, the client area is exactly the wanted size (a menu bar that wraps makes the
// window taller rather than the picture smaller).
void Win32Window::resizeWindowed() {
    if (!hwnd_ || fullScreen_) return;
    const int k = dpiScale_;
    const int wantWidth = spec_.clientWidth * k, wantHeight = spec_.clientHeight * k;
    const RECT r =
        outerRect(kWindowedStyle, GetMenu(hwnd_) != nullptr, wantWidth, wantHeight, dpiOf(hwnd_));
    int width = r.right - r.left, height = r.bottom - r.top;
    SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client;
    // The calculated size allows for a menu bar of one row. If 400 lines were wanted and a second
    // row leaves 380, the window is made 20 taller and the size set again.
    if (GetClientRect(hwnd_, &client) &&
        (client.right != wantWidth || client.bottom != wantHeight)) {
        width += wantWidth - client.right;
        height += wantHeight - client.bottom;
        SetWindowPos(hwnd_, nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

LRESULT CALLBACK Win32Window::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // CreateWindowExW sends messages before it returns, so the handle is stored here, early
        // enough for handle to use it. Messages before WM_NCCREATE find no object and go to the
        // default procedure.
        if (self) self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND hwnd = hwnd_;
    switch (message) {
        case WM_SYSCOMMAND:
            switch (wParam & 0xFFF0) {
                case SC_MAXIMIZE:
                    // The maximize command is the full-screen switch; the window never
                    // maximizes itself.
                    if (listener_) listener_->onMaximize();
                    return 0;
                case SC_MINIMIZE:
                    if (listener_) listener_->onMinimize();
                    break;
                default:
                    break;
            }
            break;
        case kBringToFront:
            if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
            SetForegroundWindow(hwnd);
            return 0;
        case WM_ENTERMENULOOP:
        case WM_EXITMENULOOP:
            // The system's menu loop holds the pump: the game pauses meanwhile.
            if (logging_) writeLog(LogEntry("menu_loop").add("open", message == WM_ENTERMENULOOP));
            if (listener_) listener_->onMenuLoop(message == WM_ENTERMENULOOP);
            break;
        case WM_QUERYOPEN:
            if (listener_) listener_->onRestore();
            return TRUE;
        case WM_KILLFOCUS:
            // Key releases go elsewhere now: nothing may stay held.
            down_.fill(false);
            break;
        case WM_ACTIVATEAPP:
            if (logging_) writeLog(LogEntry("activate").add("active", wParam != 0));
            if (!wParam) {
                forgetKeys();
                if (listener_) listener_->onFocusLost();
            }
            break;
        case WM_CLOSE:
            if (listener_) listener_->onClose();
            listener_ = nullptr;  // the window is gone: nothing more to tell
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            if (dc_) ReleaseDC(hwnd, dc_);
            dc_ = nullptr;
            hwnd_ = nullptr;
            hasMenu_ = false;  // the menus go with the window
            for (Button& b : buttons_)
                if (b.font) DeleteObject(b.font);
            buttons_.clear();
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            return 0;
        case WM_COMMAND: {
            const auto control = reinterpret_cast<HWND>(lParam);
            if (control) {
                if (HIWORD(wParam) != BN_CLICKED) break;
                for (std::size_t i = 0; i < buttons_.size(); ++i) {
                    if (buttons_[i].hwnd != control) continue;
                    const auto button = static_cast<ButtonHandle>(i + 1);
                    if (logging_)
                        writeLog(LogEntry("command")
                                     .add("button", std::int64_t{button})
                                     .add("text", std::string_view(buttons_[i].text)));
                    // The keyboard stays with the game.
                    SetFocus(hwnd);
                    if (listener_) listener_->onCommand(0, button);
                    return 0;
                }
                break;
            }
            if (HIWORD(wParam) == 0) {
                const auto id = static_cast<std::uint16_t>(LOWORD(wParam));
                if (logging_) writeLog(LogEntry("command").add("menu", std::int64_t{id}));
                if (listener_) listener_->onCommand(id, 0);
                return 0;
            }
            break;
        }
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP: {
            const int x = static_cast<short>(LOWORD(lParam));
            const int y = static_cast<short>(HIWORD(lParam));
            const int k = unit();
            const auto floorDiv = [k](int v) { return v >= 0 ? v / k : -((-v + k - 1) / k); };
            if (listener_)
                listener_->onMouse(floorDiv(x), floorDiv(y), (wParam & MK_LBUTTON) != 0,
                                   (wParam & MK_RBUTTON) != 0);
            return 0;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (wParam < down_.size()) down_[wParam] = false;
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // With ALT held a key is the system's (ALT+SPACE opens the window menu), not
            // the game's.
            if (wParam < pressed_.size() && !(lParam & (1 << 29))) {
                pressed_[wParam] = true;
                down_[wParam] = true;
            }
            if (wParam == VK_ESCAPE && fullScreen_ && !(lParam & (1 << 30))) {
                // ESC leaves full screen, as in most games.
                if (listener_) listener_->onLeaveFullScreen();
                return 0;
            }
            if (wParam == VK_F11 && !(lParam & (1 << 30))) {
                if (listener_) listener_->onMaximize();
                return 0;
            }
            break;
        case WM_MOVE:
            if (logging_ && !cache_.empty()) logPlacement();
            break;
        case WM_ERASEBKGND:
            return 1;  // the paint covers the whole client area
        case WM_SETCURSOR:
            // A dialog's work runs in the background: the wait pointer here too.
            if (dialogs_ && dialogs_->busy()) {
                SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
                return TRUE;
            }
            break;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (dc) {
                paintBorder(dc);
                paint(dc);
            }
            EndPaint(hwnd, &ps);
            return 0;
        }
        case kDpiChanged: {
            updateDpi();
            applyFont();
            for (Button& b : buttons_) placeButton(b);
            if (!fullScreen_) {
                const auto* suggested = reinterpret_cast<const RECT*>(lParam);
                SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                resizeWindowed();
            }
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

namespace {
std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}
}  // namespace

// The texts a user sees on the menu bar, in its drop-downs and on the buttons, and where the
// menu bar's entries and the buttons are on the screen (left, top, right, bottom).
void Win32Window::logWindowTexts(const Menu& menu) {
    std::vector<std::pair<int, std::string>> bar, items, buttons, barRects, buttonRects;
    HMENU barHandle = GetMenu(hwnd_);
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const MenuItem& top = menu.items[i];
        bar.emplace_back(static_cast<int>(i), top.text);
        RECT r;
        if (GetMenuItemRect(hwnd_, barHandle, static_cast<UINT>(i), &r))
            barRects.emplace_back(static_cast<int>(i), rectText(r));
        for (const MenuItem& e : top.items) items.emplace_back(e.id, e.text);
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons.emplace_back(static_cast<int>(i + 1), buttons_[i].text);
        RECT r;
        if (GetWindowRect(buttons_[i].hwnd, &r))
            buttonRects.emplace_back(static_cast<int>(i + 1), rectText(r));
    }
    writeLog(LogEntry("window_texts")
                 .add("menu", bar)
                 .add("items", items)
                 .add("buttons", buttons)
                 .add("menu_rects", barRects)
                 .add("button_rects", buttonRects)
                 .add("marks", marksShown()));
}

// Where the picture is on the screen, whenever that changes: the tests take it from here.
void Win32Window::logPlacement() {
    RECT client;
    POINT origin{0, 0};
    if (!GetClientRect(hwnd_, &client) || !ClientToScreen(hwnd_, &origin)) return;
    const int k = unit();
    LogEntry e("window");
    e.add("x", std::int64_t{origin.x})
        .add("y", std::int64_t{origin.y})
        .add("width", std::int64_t{client.right})
        .add("height", std::int64_t{client.bottom})
        .add("picture_x", std::int64_t{origin.x + cache_.placement().x * k})
        .add("picture_y", std::int64_t{origin.y + cache_.placement().y * k})
        .add("scale", std::int64_t{std::max(1, cache_.placement().scale) * k})
        .add("full_screen", fullScreen_);
    if (e.json() == loggedPlacement_) return;
    loggedPlacement_ = e.json();
    writeLog(e);
}

}  // namespace zavelle::platform::win32
