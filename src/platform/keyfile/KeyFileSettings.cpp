#include "platform/keyfile/KeyFileSettings.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <thread>

#include "platform/keyfile/DurableFile.h"
#include "platform/keyfile/KeyFile.h"
#include "platform/keyfile/KeyLock.h"
#include "text/Cp1252.h"
#include "text/KeyFileValue.h"

namespace zavelle::platform::keyfile {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGroup = "Values";
// 1,048,576 bytes. A larger file counts as damaged, so the next write moves it aside.
constexpr std::uintmax_t kMaxFileSize = 1 << 20;

// The result decides what a write may do: Loaded and Missing go ahead, Damaged is moved aside
// first, and Unreadable stops the write. A query treats everything but Loaded as a missing value.
enum class LoadResult { Loaded, Missing, Damaged, Unreadable };

// Makes the folders up to `dir` that are missing, for the owner only.
bool makeFolders(const fs::path& dir) {
    std::error_code ec;
    // The recursion ends at a folder that exists, whose permissions stay as they are, or at the
    // empty parent of a relative path.
    if (dir.empty() || fs::is_directory(dir, ec)) return true;
    if (!makeFolders(dir.parent_path())) return false;
    // The second test accepts a folder that another program made in the meantime.
    if (!fs::create_directory(dir, ec) && !fs::is_directory(dir, ec)) return false;
    fs::permissions(dir, fs::perms::owner_all, ec);
    return true;
}

class KeyFileKey : public SettingsKey {
  public:
    KeyFileKey(std::string file, std::string path)
        : file_(std::move(file)), path_(std::move(path)) {}

    bool query(std::string_view name, StoredValue& out) override {
        if (!isValidValueName(name)) return false;
        KeyFile kf;
        // A damaged file still gives the values that could be read of it.
        const LoadResult loaded = load(kf);
        if (loaded != LoadResult::Loaded && loaded != LoadResult::Damaged) return false;
        const std::optional<std::string> raw = kf.value(kGroup, name);
        if (!raw) return false;
        StoredValue value;
        if (!text::decodeKeyFileValue(KeyFile::unescape(*raw), value)) {
            warn("value \"" + std::string(name) + "\" is malformed; it reads as missing");
            return false;
        }
        out = std::move(value);
        return true;
    }

    bool set(std::string_view name, ValueType type, const std::uint8_t* data,
             std::size_t size) override {
        if (!isValidValueName(name)) return false;
        return underLock([&] {
            KeyFile kf;
            if (!loadForWrite(kf)) return false;
            bool asString = false;
            const std::string text = text::encodeKeyFileValue(
                StoredValue{type, std::vector<std::uint8_t>(data, data + size)}, asString);
            kf.setValue(kGroup, name, asString ? KeyFile::escape(text) : text);
            return save(kf);
        });
    }

    bool remove(std::string_view name) override {
        if (!isValidValueName(name)) return false;
        return underLock([&] {
            KeyFile kf;
            if (!loadForWrite(kf)) return false;
            // A value that is not there counts as removed, and the file is not rewritten.
            if (!kf.remove(kGroup, name)) return true;
            return save(kf);
        });
    }

    // Read, change and write back under one hold of the lock.
    bool update(std::string_view name, const ValueChange& change) override {
        if (!isValidValueName(name)) return false;
        return underLock([&] {
            KeyFile kf;
            if (!loadForWrite(kf)) return false;
            StoredValue value;
            const std::optional<std::string> raw = kf.value(kGroup, name);
            const bool exists = raw && text::decodeKeyFileValue(KeyFile::unescape(*raw), value);
            if (!exists) value = StoredValue{};
            if (!change(value, exists)) return true;
            bool asString = false;
            const std::string text = text::encodeKeyFileValue(value, asString);
            kf.setValue(kGroup, name, asString ? KeyFile::escape(text) : text);
            return save(kf);
        });
    }

    // Write an empty key file when there is none; false when it cannot be made.
    bool create() {
        std::error_code ec;
        const fs::file_status st = fs::status(file_, ec);
        if (fs::exists(st)) return fs::is_regular_file(st);
        return underLock([&] {
            // Another program may have made it meanwhile.
            const fs::file_status now = fs::status(file_, ec);
            if (fs::exists(now)) return fs::is_regular_file(now);
            // save gives the new file its heading, so it is not quite empty on disk.
            KeyFile kf;
            return save(kf);
        });
    }

  private:
    LoadResult load(KeyFile& kf) {
        kf = KeyFile{};
        std::error_code ec;
        const fs::file_status st = fs::status(file_, ec);
        if (st.type() == fs::file_type::not_found) return LoadResult::Missing;
        if (ec) {
            warn("cannot be read: " + ec.message());
            return LoadResult::Unreadable;
        }
        if (!fs::is_regular_file(st)) {
            warn("is not a regular file");
            return LoadResult::Unreadable;
        }
        const std::uintmax_t size = fs::file_size(file_, ec);
        if (!ec && size > kMaxFileSize) {
            warn("is too large; it reads as empty");
            return LoadResult::Damaged;
        }
        std::ifstream in(file_, std::ios::binary);
#ifdef _WIN32
        // While another program replaces the file, Windows refuses to open it for a moment.
        for (int attempt = 0; !in.is_open() && fs::exists(file_, ec) && attempt < 200; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            in.open(file_, std::ios::binary);
        }
#endif
        if (!in.is_open()) {
            if (!fs::exists(file_, ec)) return LoadResult::Missing;
            warn("cannot be read");
            return LoadResult::Unreadable;
        }
        const std::string contents(std::istreambuf_iterator<char>(in), {});
        if (in.bad()) {
            warn("cannot be read");
            return LoadResult::Unreadable;
        }
        std::string why;
        if (!kf.parse(contents, &why)) {
            const std::size_t kept = salvage(contents, kf);
            warn("is damaged (" + why + "); " +
                 (kept ? "the " + std::to_string(kept) + " values that could be read are kept"
                       : std::string("it reads as empty")));
            return LoadResult::Damaged;
        }
        return LoadResult::Loaded;
    }

    // The values of a damaged file that can still be read, as the Linux store keeps them:
    // each line on its own, one that is not UTF-8 or not a group, comment or value line
    // left out. The number of values kept.
    static std::size_t salvage(std::string_view contents, KeyFile& into) {
        std::string kept;
        std::size_t values = 0;
        std::size_t at = 0;
        while (at < contents.size()) {
            std::size_t end = contents.find('\n', at);
            if (end == std::string_view::npos) end = contents.size();
            const std::string line(contents.substr(at, end - at));
            at = end + 1;
            const bool group = !line.empty() && line.front() == '[';
            KeyFile probe;
            if (!probe.parse(group ? line : "[probe]\n" + line)) continue;
            if (!group && line.find('=') != std::string::npos) ++values;
            kept += line;
            kept += '\n';
        }
        if (!into.parse(kept)) return 0;
        return values;
    }

    // The current contents to change; a damaged file is first moved aside so that nothing
    // of it is lost. False when the file exists but cannot be read.
    bool loadForWrite(KeyFile& kf) {
        switch (load(kf)) {
            case LoadResult::Loaded:
            case LoadResult::Missing:
                return true;
            case LoadResult::Damaged: {
                const std::string aside = file_ + ".damaged";
                std::error_code ec;
                fs::rename(file_, aside, ec);
                if (ec) return false;
                warn("was moved to " + aside);
                // What could be read of it is written back with the change.
                return true;
            }
            case LoadResult::Unreadable:
                return false;
        }
        return false;
    }

    // Writers of this key in every program take turns: each reads, changes and replaces
    // the file holding <file>.lock.
    template <typename Step>
    bool underLock(const Step& step) {
        // The lock file lies beside the key file, so the folder must exist before the lock is
        // taken.
        if (!makeFolders(fs::path(file_).parent_path())) {
            warn("could not be written: cannot create its folder");
            return false;
        }
        // Held until step has returned. It is a separate file because save replaces the key file
        // by a rename, and a lock on the old one would not stop a writer that opens the new one.
        KeyLock lock(file_ + ".lock");
        if (!lock.locked()) {
            warn("could not be written: " + lock.error());
            return false;
        }
        return step();
    }

    // Called only from inside underLock. It takes kf by non-const reference because it may add the
    // heading.
    bool save(KeyFile& kf) {
        // A heading naming the key, unless the file already has one of its own.
        if (kf.topComment().empty())
            kf.setTopComment(" Zavelle settings key " + text::cp1252ToUtf8(path_));
        if (!makeFolders(fs::path(file_).parent_path())) {
            warn("could not be written: cannot create its folder");
            return false;
        }
        std::string error;
        if (!replaceFileDurably(file_, kf.serialize(), error)) {
            warn("could not be written: " + error);
            return false;
        }
        return true;
    }

    // Once per key and message, so that repeated reads of a damaged file stay quiet.
    void warn(const std::string& what) {
        // insert reports false for a message already printed by this object.
        if (!warned_.insert(what).second) return;
        std::fprintf(stderr, "zavelle: settings file %s %s\n", file_.c_str(), what.c_str());
    }

    // Also the base of the ".lock" and ".damaged" names.
    std::string file_;
    // Used only for the heading in the file.
    std::string path_;
    std::set<std::string> warned_;
};

}  // namespace

KeyFileSettings::KeyFileSettings(std::string root) : root_(std::move(root)) {}

std::string KeyFileSettings::fileFor(std::string_view path) const {
    // Checked before the backslashes become folder separators; an empty result tells openKey to
    // give up.
    if (!isValidKeyPath(path)) return {};
    std::string file = root_ + "/";
    for (char c : path) file += c == '\\' ? '/' : c;
    return file + ".ini";
}

std::unique_ptr<SettingsKey> KeyFileSettings::openKey(std::string_view path) {
    const std::string file = fileFor(path);
    // With an empty root, fileFor would give a path that starts at "/", so no key is opened.
    if (file.empty() || root_.empty()) return nullptr;
    auto key = std::make_unique<KeyFileKey>(file, std::string(path));
    // Opening creates the file when it is missing, so a key exists on disk before its first value
    // is set.
    if (!key->create()) return nullptr;
    return key;
}

}  // namespace zavelle::platform::keyfile
