// zavelle on Windows: the Windows backend and the shell.
#include <string>

#include "Version.h"
#include "online/WebLinks.h"
#include "platform/eventlog/EventLog.h"
#include "platform/win32/WindowsBackend.h"
#include "shell/Shell.h"

// A windowed program: what it has to say at start-up goes into a message box.
int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") return zavelle::apps::printVersion("zavelle");
    zavelle::platform::win32::WindowsBackend backend;
    std::string error;
    if (!backend.start(argc, argv, error)) {
        zavelle::platform::win32::WindowsBackend::showError("zavelle: " + error);
        return 2;
    }
    if (argc > 1) {
        zavelle::platform::win32::WindowsBackend::showError(
            std::string("zavelle: unknown option '") + argv[1] + "'; the one option is --log FILE");
        return 2;
    }
    if (backend.otherCopyBroughtToFront()) return 0;  // the one running came to the front
    if (backend.logging()) {
        backend.setBrowserListener([](const std::string& url) {
            zavelle::platform::eventlog::eventLog().write(
                zavelle::platform::eventlog::LogEntry("browser").add(
                    "url", zavelle::online::redactUrl(url)));
        });
    }
    zavelle::shell::Shell shell;
    return shell.run();
}
