/*
 * Replaces a file's contents in one step: the bytes go to a sibling with a random suffix, are
 * pushed to the disk and then take the target's name by a rename. The rename comes last, so a
 * failure in an earlier step leaves the target as it was. Once the sibling is open, each failure
 * path tries to remove it.
 */
#include "platform/keyfile/DurableFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zavelle::platform::keyfile {

namespace {

namespace fs = std::filesystem;

// The order matters: fflush hands the C library's buffer to the system, and only then can the
// system call push those bytes to the disk.
bool flushToDisk(std::FILE* f) {
    if (std::fflush(f) != 0) return false;
#ifdef _WIN32
    return _commit(_fileno(f)) == 0;
#else
    return fsync(fileno(f)) == 0;
#endif
}

std::string temporaryName(const std::string& file) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = file + ".";
    // The array is 37 bytes with its NUL, so the remainder by 36 picks a letter or digit and not
    // the terminator.
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

}  // namespace

bool replaceFileDurably(const std::string& file, std::string_view bytes, std::string& error) {
    const std::string temporary = temporaryName(file);
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    std::error_code ec;
    // Only the owner may read the settings (where the system has such permissions).
    fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write, ec);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool flushed = written && flushToDisk(f);
    // Saved before fclose, which may overwrite errno.
    const int savedErrno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !flushed || !closed) {
        error = std::strerror(savedErrno ? savedErrno : EIO);
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, file, ec);
#ifdef _WIN32
    // Windows refuses to replace a file that a reader (another program reading the key) has
    // open at this moment; the reader lets go soon.
    for (int attempt = 0; ec == std::errc::permission_denied && attempt < 200; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fs::rename(temporary, file, ec);
    }
#endif
    if (ec) {
        // Taken before remove reuses ec.
        error = ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace zavelle::platform::keyfile
