/*
 * Holds an exclusive lock on a lock file from construction to destruction. A failed lock leaves
 * held_ null and the reason in error_, so a caller must ask locked() before it relies on the lock.
 * On Windows the lock covers one byte of a file that is deleted on close; elsewhere Held wraps
 * posix::FileLock.
 */
#include "platform/keyfile/KeyLock.h"

#ifdef _WIN32
#include <windows.h>
#else
#include "platform/posix/AtomicFile.h"
#endif

namespace zavelle::platform::keyfile {

#ifdef _WIN32

struct KeyLock::Held {
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {
std::string systemText(DWORD code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n && text ? std::string(text, n) : "error " + std::to_string(code);
    // FormatMessageA allocated the buffer, so LocalFree must release it, after the copy.
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.'))
        out.pop_back();
    return out;
}
}  // namespace

KeyLock::KeyLock(const std::string& lockPath) {
    // Every holder opens the file to be deleted when its last handle closes. While that
    // deletion is pending the system refuses new opens for a moment: try again.
    for (int attempt = 0; attempt < 2000; ++attempt) {
        HANDLE file =
            CreateFileA(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) {
                Sleep(1);
                continue;
            }
            error_ = "cannot open its lock file: " + systemText(code);
            return;
        }
        OVERLAPPED at{};
        // Without a fail-immediately flag this waits as long as another holder keeps the byte;
        // only the open above has limited attempts.
        if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
            error_ = "cannot be locked: " + systemText(GetLastError());
            CloseHandle(file);
            return;
        }
        held_ = std::make_unique<Held>();
        held_->file = file;
        return;
    }
    error_ = "cannot be locked: its lock file stays busy";
}

KeyLock::~KeyLock() {
    if (!held_) return;
    OVERLAPPED at{};
    // Must name the same range as LockFileEx: one byte at offset 0.
    UnlockFileEx(held_->file, 0, 1, 0, &at);
    CloseHandle(held_->file);  // the last handle removes the file
}

bool KeyLock::locked() const { return held_ != nullptr; }

#else

struct KeyLock::Held {
    explicit Held(const std::string& path) : lock(path) {}
    posix::FileLock lock;
};

KeyLock::KeyLock(const std::string& lockPath) : held_(std::make_unique<Held>(lockPath)) {
    if (!held_->lock.locked()) {
        // Copied before reset destroys the lock that holds the message.
        error_ = held_->lock.error();
        held_.reset();
    }
}

KeyLock::~KeyLock() = default;

bool KeyLock::locked() const { return held_ != nullptr; }

#endif

}  // namespace zavelle::platform::keyfile
