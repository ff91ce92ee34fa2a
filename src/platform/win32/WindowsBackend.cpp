#include "platform/win32/WindowsBackend.h"

// windows.h first: the others use its types.
// clang-format off
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
// clang-format on

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Services.h"
#include "platform/embedded/EmbeddedResources.h"
#include "platform/eventlog/EventLog.h"
#include "platform/eventlog/LoggedSettings.h"
#include "platform/win32/RegistrySettings.h"
#include "platform/win32/SerialLog.h"
#include "platform/win32/ShellBrowser.h"
#include "platform/win32/WaveOutAudio.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Clock.h"
#include "platform/win32/Win32Dialogs.h"
#include "platform/win32/Win32SystemInfo.h"
#include "platform/win32/Win32Window.h"
#include "platform/win32/WinInetLibrary.h"
#include "platform/win32/WinMidiStream.h"

namespace zavelle::platform::win32 {

struct WindowsBackend::Parts {
    Parts(HINSTANCE instance, XInputGetStateFunction getState)
        : window(instance), dialogs(instance), xinput(pads, getState) {}

    ServicesScope scope;  // what was there before, put back when the parts go
    Win32Clock clock;
    embedded::EmbeddedResources resources;
    Win32Window window;
    Win32Dialogs dialogs;
    // The keys: the window's keyboard and the pads, which a thread of XInputPads reads.
    gamepad::PadKeys pads;
    XInputPads xinput;
    gamepad::PadKeyState keys{window, pads};
    RegistrySettings registry;
    eventlog::LoggedSettings logged{&registry};
    SerialSettings serialLogged{&logged};  // written from background work too
    ShellBrowser browser;
    WinInetLibrary internet;
    Win32SystemInfo system;
    WaveOutAudio output;  // silent where there is no sound device
    WinMidiStream midi;   // fails to open where there is no MIDI output
    bool logging = false;
    HANDLE oneCopy = nullptr;  // the mutex that marks the running copy
    ~Parts() {
        if (oneCopy) CloseHandle(oneCopy);
    }
};

WindowsBackend::WindowsBackend() = default;

WindowsBackend::~WindowsBackend() {
    if (!parts_) return;
    parts_->xinput.stopPolling();  // its thread writes to the log
    parts_.reset();
    eventlog::eventLog().close();
}

namespace {

// The command line as the user typed it, from its wide form (the ANSI one loses what the
// code page cannot hold), in the program's Windows-1252; kept for the program's run.
void wideArguments(int& argc, char**& argv) {
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return;
    texts.clear();
    for (int i = 0; i < count; ++i) texts.push_back(narrow(wide[i]));
    LocalFree(wide);
    pointers.clear();
    for (std::string& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

}  // namespace

bool WindowsBackend::start(int& argc, char**& argv, std::string& error,
                           XInputGetStateFunction getState) {
    if (parts_) return true;
    wideArguments(argc, argv);
    std::string logPath;
    if (const char* fromEnvironment = std::getenv("ZAVELLE_LOG");
        fromEnvironment && *fromEnvironment)
        logPath = fromEnvironment;
    // Take out the options that are ours; the rest stay for the program.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0) {
            if (i + 1 >= argc) {
                error = "--log needs a file name";
                return false;
            }
            logPath = argv[++i];
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    if (!logPath.empty() && !eventlog::eventLog().open(logPath)) {
        error = "cannot write log '" + logPath + "'";
        return false;
    }

    // The version 6 controls of the manifest.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    parts_ = std::make_unique<Parts>(GetModuleHandleW(nullptr), getState);
    Parts& p = *parts_;
    p.logging = !logPath.empty();
    p.window.setLogging(p.logging);
    p.window.setDialogs(&p.dialogs);
    p.dialogs.setLogging(p.logging);
    p.output.setLogging(p.logging);
    p.midi.setLogging(p.logging);
    if (const char* noBrowser = std::getenv("ZAVELLE_NO_BROWSER"); noBrowser && *noBrowser == '1')
        p.browser.setLaunching(false);

    if (p.logging) {
        p.pads.setListener([](const gamepad::PadKeyEvent& e) {
            eventlog::eventLog().write(eventlog::LogEntry("pad")
                                           .add("pad", static_cast<std::int64_t>(e.pad))
                                           .add("name", e.padName)
                                           .add("control", e.control)
                                           .add("key", gamepad::PadKeys::keyName(e.virtualKey))
                                           .add("down", e.down));
        });
    }
    p.xinput.startPolling(4);

    Services& s = services();
    s.clock = &p.clock;
    s.keys = &p.keys;
    s.resources = &p.resources;
    s.windows = &p.window;
    s.dialogs = &p.dialogs;
    s.settings = p.logging ? static_cast<SettingsBackend*>(&p.serialLogged) : &p.registry;
    s.browser = &p.browser;
    s.internet = &p.internet;
    s.system = &p.system;
    s.audioOutput = &p.output;
    s.synth = nullptr;
    s.midiStream = &p.midi;
    return true;
}

void WindowsBackend::showError(const std::string& text) {
    MessageBoxW(nullptr, widen(text).c_str(), L"Zavelle", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

bool WindowsBackend::otherCopyBroughtToFront() {
    if (!parts_) return false;
    // Owned by the copy that made it until it ends; the system lets it go with the
    // process, however it ends.
    parts_->oneCopy = CreateMutexW(nullptr, TRUE, L"Local\\Zavelle.ovuno.one-copy");
    if (!parts_->oneCopy || GetLastError() != ERROR_ALREADY_EXISTS) return false;
    // The other copy may still be making its window, or be ending: a little while, its
    // window is asked to come to the front (a posted message: a copy that does not answer
    // cannot hold this one), or its end lets this one run.
    for (int tries = 0; tries < 50; ++tries) {
        HWND other = FindWindowW(Win32Window::kClassName, nullptr);
        if (other && IsWindowVisible(other)) {
            DWORD process = 0;
            GetWindowThreadProcessId(other, &process);
            if (process) AllowSetForegroundWindow(process);
            PostMessageW(other, Win32Window::kBringToFront, 0, 0);
            if (parts_->logging) eventlog::eventLog().write(eventlog::LogEntry("other_copy"));
            return true;
        }
        const DWORD waited = WaitForSingleObject(parts_->oneCopy, 100);
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return false;  // it ended
    }
    return false;
}

bool WindowsBackend::logging() const { return parts_ && parts_->logging; }

void WindowsBackend::setBrowserListener(std::function<void(const std::string&)> listener) {
    // Has an effect only after a successful start; before that the listener is dropped.
    if (parts_) parts_->browser.setListener(serialListener(std::move(listener)));
}

}  // namespace zavelle::platform::win32
