#include "platform/posix/BrowserLauncher.h"

#include <dlfcn.h>
#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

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

// The programs tried after the desktop's handler, in order.
constexpr const char* kPrograms[] = {"xdg-open", "x-www-browser"};
constexpr std::size_t kProgramCount = sizeof kPrograms / sizeof kPrograms[0];

void sleepMs(int ms) {
    timespec pause{0, static_cast<long>(ms) * 1000000L};
    nanosleep(&pause, nullptr);
}

bool spawn(const char* program, const std::string& url, pid_t& pid) {
    std::string name(program);
    std::string argument(url);
    char* argv[] = {name.data(), argument.data(), nullptr};
    return posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0;
}

bool succeeded(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace

// A program the main loop watches: the URL, the next program to try, when it started.
struct PosixBrowserLauncher::Attempt {
    PosixBrowserLauncher* owner;
    std::string url;
    std::size_t next;
    gint64 startedUs;
    guint source = 0;
};

PosixBrowserLauncher::PosixBrowserLauncher(bool useDesktopHandler)
    : useDesktopHandler_(useDesktopHandler) {}

PosixBrowserLauncher::~PosixBrowserLauncher() {
    std::vector<Attempt*> watched;
    {
        std::lock_guard guard(mutex_);
        watched.swap(attempts_);
    }
    // Removing a watch frees its attempt; its program, if it still runs, is left alone.
    for (Attempt* a : watched) {
        a->owner = nullptr;
        g_source_remove(a->source);
    }
    reapFinished();
}

bool PosixBrowserLauncher::open(std::string_view url) {
    reapFinished();
    // A URL that starts like an option would be read as one by the programs below.
    if (url.empty() || url.front() == '-') return false;
    std::string text(url);
    if (useDesktopHandler_ && openWithDesktopHandler(text)) return true;
    if (std::this_thread::get_id() == mainThread_) return startFrom(0, text);
    for (const char* program : kPrograms)
        if (runProgram(program, text, kVerdictMs)) return true;
    return false;
}

bool PosixBrowserLauncher::openWithDesktopHandler(const std::string& url) {
    LaunchDefault launch = desktopHandler();
    if (!launch) return false;
    GError* error = nullptr;
    gboolean ok = launch(url.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return ok != FALSE;
}

// Starts the first program from `candidate` on that can be started and lets the main loop
// watch it; false when none could be.
bool PosixBrowserLauncher::startFrom(std::size_t candidate, const std::string& url) {
    for (std::size_t i = candidate; i < kProgramCount; ++i) {
        pid_t pid = 0;
        if (!spawn(kPrograms[i], url, pid)) continue;
        auto* attempt = new Attempt{this, url, i + 1, g_get_monotonic_time()};
        std::lock_guard guard(mutex_);
        attempt->source =
            g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, &childExited, attempt, &forgetAttempt);
        attempts_.push_back(attempt);
        return true;
    }
    return false;
}

void PosixBrowserLauncher::childExited(int pid, int status, void* attemptPtr) {
    auto* a = static_cast<Attempt*>(attemptPtr);
    g_spawn_close_pid(pid);
    PosixBrowserLauncher* owner = a->owner;
    if (!owner) return;
    const bool inTime = g_get_monotonic_time() - a->startedUs < gint64{kVerdictMs} * 1000;
    if (succeeded(status) || !inTime) return;  // a browser that ran and ended
    // This one found no browser: the next program, or the news that there is none.
    if (!owner->startFrom(a->next, a->url) && owner->lateFailure_) owner->lateFailure_();
}

void PosixBrowserLauncher::forgetAttempt(void* attemptPtr) {
    auto* a = static_cast<Attempt*>(attemptPtr);
    if (PosixBrowserLauncher* owner = a->owner) {
        std::lock_guard guard(owner->mutex_);
        auto& list = owner->attempts_;
        list.erase(std::remove(list.begin(), list.end(), a), list.end());
    }
    delete a;
}

bool PosixBrowserLauncher::runProgram(const char* program, const std::string& url, int waitMs) {
    pid_t pid = 0;
    if (!spawn(program, url, pid)) return false;
    for (int waited = 0; waited < waitMs; waited += 10) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return succeeded(status);
        if (done < 0) return false;
        sleepMs(10);
    }
    std::lock_guard guard(mutex_);
    running_.push_back(pid);  // still running: a browser that stays open
    return true;
}

std::size_t PosixBrowserLauncher::watchedPrograms() {
    std::lock_guard guard(mutex_);
    return attempts_.size();
}

void PosixBrowserLauncher::reapFinished() {
    std::lock_guard guard(mutex_);
    for (auto it = running_.begin(); it != running_.end();) {
        int status = 0;
        pid_t done = waitpid(*it, &status, WNOHANG);
        it = (done == 0) ? it + 1 : running_.erase(it);
    }
}

}  // namespace zavelle::platform::posix
