// zavelle: the game in its desktop window, on the Linux desktop or on Windows.
#include <cstdio>
#include <string>

#include "shell/Shell.h"

#if defined(_WIN32)
#include "online/WebLinks.h"
#include "platform/headless/EventLog.h"
#include "platform/win32/WindowsBackend.h"

int main(int argc, char** argv) {
    // Declared before the shell and so destroyed after it: the backend outlives the shell, and
    // swapping the two declarations would end that.
    zavelle::platform::win32::WindowsBackend backend;
    std::string error;
    if (!backend.start(argc, argv, error)) {
        zavelle::platform::win32::WindowsBackend::showError("zavelle: " + error);
        return 2;
    }
    if (backend.logging()) {
        // Set before the shell runs, so that addresses reported from its start on reach the log,
        // each passed through redactUrl first.
        backend.setBrowserListener([](const std::string& url) {
            zavelle::platform::headless::eventLog().write(
                zavelle::platform::headless::LogEntry("browser").add("url",
                                                                     zavelle::redactUrl(url)));
        });
    }
    zavelle::Shell shell;
    return shell.run();
}

#else
#include "platform/gtk/DesktopBackend.h"

int main(int argc, char** argv) {
    zavelle::platform::gtk::DesktopBackend backend;
    // The shell is built only after a successful start; a failure ends the program with status 1,
    // where the Windows branch returns 2.
    if (!backend.start(argc, argv)) {
        std::fputs("zavelle: no display found; run zavelle-sim to play without one\n", stderr);
        return 1;
    }
    zavelle::Shell shell;
    return shell.run();
}
#endif
