/*
 * Replaces a file by renaming a finished temporary file over it, so a reader finds the old content
 * or the new, never a mixture. A writer is meant to hold a FileLock meanwhile, which also makes it
 * right to clear away leftovers, since no other writer's temporary file can then be in use. The
 * rename acts on the name it is given, so a symbolic link has to go through followLinks first or
 * the link itself would be replaced.
 */
#include "platform/posix/AtomicFile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace zavelle::platform::posix {

namespace {

constexpr const char* kTemporaryMark = ".tmp-";
constexpr std::size_t kRandomPart = 6;  // mkostemp's XXXXXX

// "key" gives ".", "/key" gives "/" rather than an empty string, and "/a/b/key" gives "/a/b".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take fewer bytes than it was offered, so the loop goes on with the rest.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes the rename durable, since the new name is stored in the folder. A failure is not reported
// because the new file is already in place by then.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

FileLock::FileLock(const std::string& lockPath) : path_(lockPath) {
    // The holder removes the lock file before it lets go, so a waiter may find itself
    // holding a file that is no longer there: it tries again with the one that is.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error_ = errnoText("cannot open its lock file");
            return;
        }
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno == EINTR) continue;
            error_ = errnoText("cannot be locked");
            ::close(fd);
            return;
        }
        // The descriptor and the path must still name the same inode. Otherwise another program
        // could create and lock a new file under this name, and both would believe they hold the
        // lock.
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && ::lstat(path_.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
    error_ = "cannot be locked: its lock file keeps changing";
}

FileLock::~FileLock() {
    // Without the lock, a file at this path belongs to another holder and must stay.
    if (fd_ < 0) return;
    ::unlink(path_.c_str());  // nothing stays behind once the write is done
    ::close(fd_);             // closing the descriptor releases the lock
}

std::string followLinks(const std::string& path) {
    std::string current = path;
    // The bound ends a circle of links; after 40 steps the path reached is returned even if it is
    // still a link.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = ::readlink(current.c_str(), target.data(), PATH_MAX);
        if (n <= 0) return current;
        std::string next(target.data(), static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: "/a/key" pointing to "../b/key"
        // becomes "/a/../b/key".
        if (next.front() != '/') next = folderOf(current) + "/" + next;
        current = next;
    }
    return current;
}

bool replaceFile(const std::string& path, std::string_view data, mode_t mode, std::string& error) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    std::string temporary = path + kTemporaryMark + std::string(kRandomPart, 'X');
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errnoText("cannot create a temporary file beside it");
        return false;
    }
    const char* failed = nullptr;
    int failure = 0;
    // Keeps errno at the moment of failure, since the close and unlink that follow may change it.
    auto fail = [&](const char* what) {
        failed = what;
        failure = errno;
    };
    if (::fchmod(fd, mode) != 0) {
        fail("cannot set its permissions");
    } else if (!writeAll(fd, data)) {
        fail("cannot be written");
    } else if (::fsync(fd) != 0) {
        fail("cannot be flushed to disk");
    }
    // close can report a write error that came late, so it has to succeed before the rename. An
    // earlier failure keeps its own message.
    if (::close(fd) != 0 && !failed) fail("cannot be written");
    if (!failed && ::rename(temporary.c_str(), path.c_str()) != 0)
        fail("cannot replace the old file");
    if (failed) {
        ::unlink(temporary.c_str());
        error = std::string(failed) + ": " + std::strerror(failure);
        return false;
    }
    syncFolder(folderOf(path));
    return true;
}

int removeLeftovers(const std::string& path) {
    const std::string folder = folderOf(path);
    const std::string prefix = nameOf(path) + kTemporaryMark;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    std::vector<std::string> leftovers;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // For "key" the prefix "key.tmp-" has 8 characters, so a match has exactly 14;
        // "key.tmp-abcdef.bak" is left alone.
        if (name.size() == prefix.size() + kRandomPart &&
            name.compare(0, prefix.size(), prefix) == 0)
            leftovers.push_back(folder + "/" + name);
    }
    ::closedir(dir);
    int removed = 0;
    for (const std::string& file : leftovers) {
        struct stat st;
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(file.c_str()) == 0)
            ++removed;
    }
    return removed;
}

std::string moveAside(const std::string& path, const std::string& suffix) {
    for (int n = 1; n < 10000; ++n) {
        const std::string aside = path + suffix + (n == 1 ? "" : "." + std::to_string(n));
        // A hard link never replaces what is there; rename would.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            // Until this unlink the file has both names. If the old one cannot be removed, the new
            // one is taken back.
            if (::unlink(path.c_str()) == 0) return aside;
            ::unlink(aside.c_str());
            return {};
        }
        if (errno == EEXIST) continue;
        // A file system without hard links: rename to a name checked free (writers hold
        // the key's lock meanwhile).
        struct stat st;
        if (::lstat(aside.c_str(), &st) == 0) continue;
        // errno is the one lstat just set: ENOENT means the name is free, while another error
        // leaves that unknown and gives up.
        if (errno == ENOENT && ::rename(path.c_str(), aside.c_str()) == 0) return aside;
        return {};
    }
    return {};
}

}  // namespace zavelle::platform::posix
