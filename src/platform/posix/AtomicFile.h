#pragma once
// Files replaced as a whole and serialised between processes: an advisory lock on a lock
// file, a replace through a temporary file beside the target, and the helpers around it
// (following symbolic links, moving a file aside, removing what a killed write left).
#include <sys/types.h>

#include <string>
#include <string_view>

namespace zavelle::platform::posix {

// An exclusive advisory lock (flock) on the file `lockPath`, held while the object lives;
// other processes, and other threads with their own lock object, wait. The file exists
// only while the lock is held: it is made when missing and removed before the lock goes.
class FileLock {
  public:
    explicit FileLock(const std::string& lockPath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return fd_ >= 0; }
    // Why the lock could not be taken (empty when locked).
    const std::string& error() const { return error_; }

  private:
    std::string path_;
    int fd_ = -1;
    std::string error_;
};

// The path with its symbolic links followed (as far as they go; a link to a file that does
// not exist yet gives that file's path). The path itself when it is no link.
std::string followLinks(const std::string& path);

// Replace the file at `path` by `data`: a temporary file in the same folder, written,
// flushed to disk, renamed over `path`, then the folder flushed. An existing file keeps its
// permission bits; a new one gets `mode`. On failure the old file is untouched, no
// temporary file is left, and `error` says why.
bool replaceFile(const std::string& path, std::string_view data, mode_t mode, std::string& error);

// The temporary files of replaceFile for `path` that a write cut short (a killed process)
// left behind, removed; the number removed. Call it holding the lock that writers hold.
int removeLeftovers(const std::string& path);

// Move `path` aside to the first name of "<path><suffix>", "<path><suffix>.2", ... that is
// not taken; never replaces a file. The new name, or empty on failure.
std::string moveAside(const std::string& path, const std::string& suffix);

}  // namespace zavelle::platform::posix
