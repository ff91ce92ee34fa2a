#pragma once
// The Windows desktop's services: the Win32 window, dialogs and key state, the multimedia
// clock, the embedded resources, the registry (HKEY_CURRENT_USER, read through to
// HKEY_LOCAL_MACHINE), WinINet loaded at run time, the shell's URL handler, system facts,
// the portable mixer on waveOut and the system's MIDI stream. start() fills
// platform::services(); the destructor puts back what was there.
//
// Options (taken out of argv): --log FILE writes the event log (dialogs with their texts,
// message boxes, browser opens, settings writes, commands, the window's texts and place) in
// the simulator's format; the environment variable ZAVELLE_LOG does the same.
// ZAVELLE_NO_BROWSER=1 logs URLs without starting anything (tests). Gamepads come through
// XInput (XInputPads); each key a pad makes or lets go is a "pad" line of the log.
#include <functional>
#include <memory>
#include <string>

#include "platform/win32/XInputPads.h"

namespace zavelle::platform::win32 {

class WindowsBackend {
  public:
    WindowsBackend();
    ~WindowsBackend();
    WindowsBackend(const WindowsBackend&) = delete;
    WindowsBackend& operator=(const WindowsBackend&) = delete;

    // False with `error` set for an option it cannot use; nothing is installed then. The
    // arguments are taken anew from the wide command line (Windows-1252 text), and `argv`
    // points at them afterwards. `getState` stands in for the system's XInputGetState
    // (tests); null for the system's.
    bool start(int& argc, char**& argv, std::string& error,
               XInputGetStateFunction getState = nullptr);

    // A start-up error (Windows-1252), where a windowed program has no standard error to
    // say it on.
    static void showError(const std::string& text);

    // After start(): true when a copy of the program runs already for this user; its
    // window has been brought to the front, and this one is to end.
    bool otherCopyBroughtToFront();

    bool logging() const;
    // Each URL handed to the browser, for the log (the listener hides what must not be
    // written down).
    void setBrowserListener(std::function<void(const std::string&)> listener);

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace zavelle::platform::win32
