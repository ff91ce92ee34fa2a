/*
 * Stores each settings key in a GLib key file of its own and hands out objects that read and
 * change it. openKey() turns the key path into a file name, builds a FileKey and gives it out once
 * its create() has succeeded. A read goes through load() to readValue(). A change goes through
 * modify(), which locks, loads, runs the caller's edit on the parsed contents and passes the
 * result to save(). The keys of one store share a Warnings object with it, so a message is said
 * once however many keys meet the same trouble.
 */
#include "platform/posix/FileSettings.h"

#include <errno.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/posix/AtomicFile.h"
#include "text/Cp1252.h"
#include "text/KeyFileValue.h"

namespace zavelle::platform::posix {

// What was said already, for the whole run: each warning once per file.
struct FileSettings::Warnings {
    // Guards both `said` and `sink`; setWarningSink() takes it too.
    std::mutex mutex;
    std::set<std::string> said;
    WarningSink sink;

    // The sink runs with the mutex held, and the mutex is not recursive: a sink must not call
    // setWarningSink() or use a key of the same store in a way that warns again.
    void say(const std::string& file, const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        // File and text together make the entry, so the same trouble in another file, or another
        // trouble in this one, is still reported.
        if (!said.insert(file + '\n' + what).second) return;
        const std::string line = "zavelle: settings file " + file + " " + what;
        if (sink) {
            sink(line);
        } else {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
};

namespace {

constexpr const char* kGroup = "Values";
// In bytes: 1 << 20 is 1048576. A file of exactly that size is still read, one byte more is not.
constexpr gsize kMaxFileSize = 1 << 20;
constexpr const char* kLockSuffix = ".lock";
constexpr const char* kDamagedSuffix = ".damaged";

struct KeyFileDeleter {
    void operator()(GKeyFile* f) const { g_key_file_free(f); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Owns the error that a GLib call hands back and frees it at the end of the scope. `error` must be
// null when its address is passed, so one holder serves one failing call.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
    const char* message() const { return error ? error->message : "unknown error"; }
};

// What load() found, which decides what modify() may do: Loaded and Missing can be edited and
// saved, Damaged must be moved aside first, Unreadable must not be replaced at all.
enum class LoadResult { Loaded, Missing, Damaged, Unreadable };

std::string folderOf(const std::string& path) {
    gchar* dir = g_path_get_dirname(path.c_str());
    std::string out = dir;
    g_free(dir);
    return out;
}

class FileKey : public SettingsKey {
  public:
    FileKey(std::string file, std::string path, std::shared_ptr<FileSettings::Warnings> warnings)
        : file_(std::move(file)), path_(std::move(path)), warnings_(std::move(warnings)) {}

    // Takes no lock: writers replace the file whole by a rename, so a reader gets either the old
    // contents or the new.
    bool query(std::string_view name, StoredValue& out) override {
        if (!isValidValueName(name)) return false;
        KeyFilePtr kf;
        // A damaged file still gives the values that could be read of it.
        const LoadResult loaded = load(file_, kf);
        if (loaded != LoadResult::Loaded && loaded != LoadResult::Damaged) return false;
        return readValue(kf.get(), std::string(name), out);
    }

    bool set(std::string_view name, ValueType type, const std::uint8_t* data,
             std::size_t size) override {
        // An update that ignores the old value. The edit returns true in every case, so the file
        // is written even when the value stays the same.
        return update(name, [&](StoredValue& value, bool) {
            value.type = type;
            value.data.assign(data, data + size);
            return true;
        });
    }

    // Removing a value that is not there succeeds: the edit returns false, which modify() takes as
    // nothing to write, not as a failure.
    bool remove(std::string_view name) override {
        if (!isValidValueName(name)) return false;
        const std::string n(name);
        return modify([&](GKeyFile* kf) {
            if (!g_key_file_has_key(kf, kGroup, n.c_str(), nullptr)) return false;
            g_key_file_remove_key(kf, kGroup, n.c_str(), nullptr);
            return true;
        });
    }

    // `change` gets the present value, or a default one with `exists` false when it is missing or
    // malformed. It runs under the file lock, so no other program's write falls between the read
    // and the write. When it returns false the value is left as it was and the call can still
    // return true.
    bool update(std::string_view name, const ValueChange& change) override {
        if (!isValidValueName(name)) return false;
        // GLib wants a zero-terminated name, which a string_view does not promise.
        const std::string n(name);
        return modify([&](GKeyFile* kf) {
            StoredValue value;
            const bool exists = readValue(kf, n, value);
            if (!change(value, exists)) return false;
            bool asString = false;
            const std::string text = text::encodeKeyFileValue(value, asString);
            // set_string escapes the text as GLib needs it, and set_value stores it exactly as
            // encoded. readValue() reads both kinds back through get_string.
            if (asString) {
                g_key_file_set_string(kf, kGroup, n.c_str(), text.c_str());
            } else {
                g_key_file_set_value(kf, kGroup, n.c_str(), text.c_str());
            }
            return true;
        });
    }

    // At opening: an empty key file when there is none, and the temporary files of writes
    // that a killed program left, removed. False when the key cannot be kept here.
    bool create() {
        struct stat st;
        if (g_stat(file_.c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode)) {
                warn(S_ISDIR(st.st_mode) ? "is a folder, not a settings file: nothing is kept"
                                         : "is not a regular file: nothing is kept");
                return false;
            }
            // Temporary files may be cleared only under the lock, since one of them could belong
            // to a write going on in another program. Without the lock they stay, and the key
            // opens all the same.
            FileLock lock(file_ + kLockSuffix);
            if (lock.locked()) removeLeftovers(followLinks(file_));
            return true;
        }
        if (errno != ENOENT) {
            warn(std::string("cannot be read: ") + std::strerror(errno));
            return false;
        }
        // Another program may be making it at this moment: look again under the lock.
        return modify([](GKeyFile*) { return false; }, true);
    }

  private:
    // `out` is touched only on success. A missing value is silent, a malformed one warns.
    bool readValue(GKeyFile* kf, const std::string& name, StoredValue& out) {
        ErrorHolder err;
        gchar* raw = g_key_file_get_string(kf, kGroup, name.c_str(), &err.error);
        if (!raw) return false;
        StoredValue value;
        const bool ok = text::decodeKeyFileValue(raw, value);
        g_free(raw);
        if (!ok) {
            warn("value \"" + name + "\" is malformed; it reads as missing");
            return false;
        }
        out = std::move(value);
        return true;
    }

    // Read, change and replace the file under the key's lock, so that writers in other
    // programs never undo each other's values. `change` edits the contents and returns
    // false when there is nothing to write; `createMissing` writes a missing file anyway.
    bool modify(const std::function<bool(GKeyFile*)>& change, bool createMissing = false) {
        // The folder comes before the lock because the lock file lies in it. Folders that exist
        // already count as success; new ones are open to their owner alone.
        if (g_mkdir_with_parents(folderOf(file_).c_str(), 0700) != 0) {
            warn("could not be written: cannot create its folder");
            return false;
        }
        // Held until the function returns. The lock is a file of its own because the settings file
        // is replaced by a rename: a lock on that file would stay with the old one, and the next
        // writer would lock the new one beside it.
        FileLock lock(file_ + kLockSuffix);
        if (!lock.locked()) {
            warn("could not be written: " + lock.error());
            return false;
        }
        // A link is written through: its target is replaced, beside itself.
        const std::string target = followLinks(file_);
        removeLeftovers(target);
        struct stat st;
        const bool exists = g_stat(target.c_str(), &st) == 0;
        // A rename needs write permission on the folder, not on the file, so a read-only file
        // would be replaced without complaint if this did not stop it. The mode bits are tested as
        // well as access(), which grants root a write even when no write bit is set.
        if (exists && S_ISREG(st.st_mode) &&
            ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
             access(target.c_str(), W_OK) != 0)) {
            warn("is read-only: changes to it are not saved");
            return false;
        }
        KeyFilePtr kf;
        switch (load(target, kf)) {
            case LoadResult::Loaded:
                break;
            case LoadResult::Missing:
                // Saves the empty key file without running `change`. Without createMissing the
                // edit below starts from that same empty file, and the file comes into being only
                // if the edit has something to write.
                if (createMissing) return save(target, kf.get());
                break;
            case LoadResult::Damaged: {
                // Kept under a name of its own, so that nothing of it is lost.
                const std::string aside = moveAside(target, kDamagedSuffix);
                if (aside.empty()) {
                    warn(std::string("could not be moved aside: ") + std::strerror(errno));
                    return false;
                }
                warn("was moved to " + aside);
                // What could be read of it is written back with the change.
                change(kf.get());
                // Saved whatever `change` returned: the original has just been moved away, and
                // without this write the values salvaged from it would be gone from the key.
                return save(target, kf.get());
            }
            case LoadResult::Unreadable:
                return false;
        }
        // Nothing to write counts as success.
        if (!change(kf.get())) return true;
        return save(target, kf.get());
    }

    // Leaves a usable key file in `kf` for each result, empty unless something could be read. It
    // warns about each trouble itself, so callers need not; a missing file is no trouble.
    LoadResult load(const std::string& file, KeyFilePtr& kf) {
        kf.reset(g_key_file_new());
        gchar* contents = nullptr;
        gsize length = 0;
        ErrorHolder err;
        struct stat st;
        if (g_stat(file.c_str(), &st) != 0) {
            if (errno == ENOENT) return LoadResult::Missing;
            warn(std::string("cannot be read: ") + std::strerror(errno));
            return LoadResult::Unreadable;
        }
        if (!S_ISREG(st.st_mode)) {
            warn(S_ISDIR(st.st_mode) ? "is a folder, not a settings file: nothing is kept"
                                     : "is not a regular file: nothing is kept");
            return LoadResult::Unreadable;
        }
        // Checked before reading, so a huge file is never taken into memory. Nothing is salvaged
        // from it: the next write moves it aside whole and starts from an empty key file.
        if (st.st_size > static_cast<off_t>(kMaxFileSize)) {
            warn("is too large; it reads as empty");
            return LoadResult::Damaged;
        }
        if (!g_file_get_contents(file.c_str(), &contents, &length, &err.error)) {
            // The file can vanish between the stat above and this read.
            if (g_error_matches(err.error, G_FILE_ERROR, G_FILE_ERROR_NOENT))
                return LoadResult::Missing;
            warn(std::string("cannot be read: ") + err.message());
            return LoadResult::Unreadable;
        }
        // The UTF-8 test comes first; when it fails the parser does not run and `err` stays empty,
        // which is how the warning below knows to say "not UTF-8".
        const bool ok = g_utf8_validate(contents, static_cast<gssize>(length), nullptr) &&
                        g_key_file_load_from_data(kf.get(), contents, length,
                                                  G_KEY_FILE_KEEP_COMMENTS, &err.error);
        if (!ok) {
            // A fresh key file, so that nothing the failed parse left in the old one mixes with
            // the salvage.
            kf.reset(g_key_file_new());
            const std::size_t kept = salvage(std::string_view(contents, length), kf.get());
            warn(std::string("is damaged (") + (err.error ? err.message() : "not UTF-8") + "); " +
                 (kept ? "the " + std::to_string(kept) + " values that could be read are kept"
                       : std::string("it reads as empty")));
        }
        g_free(contents);
        return ok ? LoadResult::Loaded : LoadResult::Damaged;
    }

    // The values of a damaged file that can still be read: each line on its own, a line
    // that is not UTF-8 or not a group, comment or key=value line left out. The number of
    // values kept.
    static std::size_t salvage(std::string_view contents, GKeyFile* into) {
        std::string kept;
        std::size_t start = 0;
        while (start < contents.size()) {
            // The last line may lack its line end. In "a=1\nb" the first line is 0 to 3 and the
            // next starts at 4; no further '\n' is found, so it ends at 5, and start becomes 6,
            // past the size, which ends the loop.
            std::size_t end = contents.find('\n', start);
            if (end == std::string_view::npos) end = contents.size();
            const std::string_view line = contents.substr(start, end - start);
            start = end + 1;
            if (!g_utf8_validate(line.data(), static_cast<gssize>(line.size()), nullptr)) continue;
            if (line.find('\0') != std::string_view::npos) continue;
            const std::string text(line);
            const bool group = !text.empty() && text.front() == '[';
            // A group header or a key line must stand parsed on its own to be kept.
            if (group || text.find('=') != std::string::npos) {
                // A key line is valid only inside a group, so it is tried under a made-up one:
                // "a=1" passes, "=1" fails for want of a name. A comment that holds a '=' comes
                // this way too and passes.
                KeyFilePtr probe(g_key_file_new());
                const std::string alone = group ? text : "[probe]\n" + text;
                if (!g_key_file_load_from_data(probe.get(), alone.c_str(), alone.size(),
                                               G_KEY_FILE_NONE, nullptr))
                    continue;
            } else if (!text.empty() && text.front() != '#') {
                continue;
            }
            kept += text;
            kept += '\n';
        }
        if (!g_key_file_load_from_data(into, kept.c_str(), kept.size(), G_KEY_FILE_KEEP_COMMENTS,
                                       nullptr))
            return 0;
        // Counts the keys of every group, not just kGroup; the number serves the warning.
        std::size_t values = 0;
        gsize groupCount = 0;
        gchar** groups = g_key_file_get_groups(into, &groupCount);
        for (gsize i = 0; i < groupCount; ++i) {
            gsize keyCount = 0;
            gchar** keys = g_key_file_get_keys(into, groups[i], &keyCount, nullptr);
            values += keyCount;
            g_strfreev(keys);
        }
        g_strfreev(groups);
        return values;
    }

    bool save(const std::string& target, GKeyFile* kf) {
        // A heading naming the key, unless the file already has one of its own.
        gchar* heading = g_key_file_get_comment(kf, nullptr, nullptr, nullptr);
        if (!heading || !*heading) {
            // Converted because load() treats a file that is not UTF-8 as damaged. The leading
            // space sets the text off from the '#' that GLib puts before it.
            const std::string comment = " Zavelle settings key " + text::cp1252ToUtf8(path_);
            g_key_file_set_comment(kf, nullptr, nullptr, comment.c_str(), nullptr);
        }
        g_free(heading);
        gsize length = 0;
        gchar* data = g_key_file_to_data(kf, &length, nullptr);
        std::string error;
        const bool ok = replaceFile(target, std::string_view(data, length), 0600, error);
        g_free(data);
        if (!ok) warn("could not be written: " + error);
        return ok;
    }

    void warn(const std::string& what) { warnings_->say(file_, what); }

    // The name before links are followed. The lock and the warnings go by it, while the link's
    // target is looked up anew at each write.
    std::string file_;
    std::string path_;
    // Shared ownership, so a key may outlive the store that opened it.
    std::shared_ptr<FileSettings::Warnings> warnings_;
};

}  // namespace

FileSettings::FileSettings(std::string root)
    : root_(std::move(root)), warnings_(std::make_shared<Warnings>()) {}

FileSettings::~FileSettings() = default;

// Takes effect for keys already open as well, since they share the object. An empty sink brings
// standard error back.
void FileSettings::setWarningSink(WarningSink sink) {
    std::lock_guard<std::mutex> lock(warnings_->mutex);
    warnings_->sink = std::move(sink);
}

std::string FileSettings::defaultRoot() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value is passed over: "/home/u/cfg" gives "/home/u/cfg/zavelle", while
    // "cfg" falls through to HOME.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/zavelle";
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] == '/' ? home : g_get_home_dir();
    return base + "/.config/zavelle";
}

// The suffix goes on after the names are joined, so a key and its subkeys live side by side: "A"
// is A.ini and "A\B" is A/B.ini.
std::string FileSettings::fileFor(std::string_view path) const {
    if (!isValidKeyPath(path)) return {};
    std::string file = root_ + "/";
    for (char c : path) file += c == '\\' ? '/' : c;
    return file + ".ini";
}

std::unique_ptr<SettingsKey> FileSettings::openKey(std::string_view path) {
    const std::string file = fileFor(path);
    // With an empty root fileFor() would still return a name, one starting at "/", so the root is
    // tested on its own.
    if (file.empty() || root_.empty()) return nullptr;
    auto key = std::make_unique<FileKey>(file, std::string(path), warnings_);
    if (!key->create()) return nullptr;
    return key;
}

}  // namespace zavelle::platform::posix
