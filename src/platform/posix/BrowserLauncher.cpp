#include "platform/posix/BrowserLauncher.h"

#include <dlfcn.h>
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace zavelle::platform::posix {

namespace {

// g_app_info_launch_default_for_uri, taken from GIO at run time so that this library
// needs only GLib.
using LaunchDefault = gboolean (*)(const char*, void*, GError**);

LaunchDefault desktopHandler() {
    static LaunchDefault launch = [] {
        void* gio = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        return gio ? reinterpret_cast<LaunchDefault>(
                         dlsym(gio, "g_app_info_launch_default_for_uri"))
                   : nullptr;
    }();
    return launch;
}

void sleepMs(int ms) {
    timespec pause{0, static_cast<long>(ms) * 1000000L};
    nanosleep(&pause, nullptr);
}

}  // namespace

PosixBrowserLauncher::PosixBrowserLauncher(bool useDesktopHandler)
    : useDesktopHandler_(useDesktopHandler) {}

PosixBrowserLauncher::~PosixBrowserLauncher() { reapFinished(); }

bool PosixBrowserLauncher::open(std::string_view url) {
    reapFinished();
    // A URL that starts like an option would be read as one by the programs below.
    if (url.empty() || url.front() == '-') return false;
    std::string text(url);
    if (useDesktopHandler_ && openWithDesktopHandler(text)) return true;
    if (runProgram("xdg-open", text, 15000)) return true;
    return runProgram("x-www-browser", text, 1500);
}

bool PosixBrowserLauncher::openWithDesktopHandler(const std::string& url) {
    LaunchDefault launch = desktopHandler();
    if (!launch) return false;
    GError* error = nullptr;
    gboolean ok = launch(url.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return ok != FALSE;
}

bool PosixBrowserLauncher::runProgram(const char* program, const std::string& url, int waitMs) {
    std::string name(program);
    std::string argument(url);
    char* argv[] = {name.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    for (int waited = 0; waited < waitMs; waited += 10) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0) return false;
        sleepMs(10);
    }
    running_.push_back(pid);  // still running: a browser that stays open
    return true;
}

void PosixBrowserLauncher::reapFinished() {
    for (auto it = running_.begin(); it != running_.end();) {
        int status = 0;
        pid_t done = waitpid(*it, &status, WNOHANG);
        it = (done == 0) ? it + 1 : running_.erase(it);
    }
}

}  // namespace zavelle::platform::posix
