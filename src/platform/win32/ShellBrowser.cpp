#include "platform/win32/ShellBrowser.h"

// windows.h first: the others use its types.
// clang-format off
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>
// clang-format on

#include <thread>

#include "platform/win32/WideText.h"

namespace zavelle::platform::win32 {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The command the system would run to open a URL of this scheme; false when none.
bool hasHandler(const std::wstring& scheme) {
    wchar_t command[2048];
    DWORD length = static_cast<DWORD>(std::size(command));
    const HRESULT hr = AssocQueryStringW(ASSOCF_NOTRUNCATE, ASSOCSTR_COMMAND, scheme.c_str(),
                                         L"open", command, &length);
    return SUCCEEDED(hr) && length > 1;
}

}  // namespace

bool isWebUrl(std::string_view url) {
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) return false;
    for (const char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

bool ShellBrowser::open(std::string_view url) {
    if (!isWebUrl(url)) return false;
    const std::string text(url);
    if (listener_) listener_(text);
    if (!launching_) return true;
    const std::wstring wide = widen(text);
    const std::wstring scheme = startsWithNoCase(text, "https://") ? L"https" : L"http";
    if (!hasHandler(scheme)) return false;
    // The shell may take its time (and wants COM on the thread that asks it).
    std::thread([wide] {
        const HRESULT com =
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        if (SUCCEEDED(com)) CoUninitialize();
    }).detach();
    return true;
}

}  // namespace zavelle::platform::win32
