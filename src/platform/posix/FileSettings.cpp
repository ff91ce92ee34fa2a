#include "platform/posix/FileSettings.h"

#include <errno.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "text/Cp1252.h"

namespace zavelle::platform::posix {

namespace {

constexpr const char* kGroup = "Values";
constexpr gsize kMaxFileSize = 1 << 20;

struct KeyFileDeleter {
    void operator()(GKeyFile* f) const { g_key_file_free(f); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
    const char* message() const { return error ? error->message : "unknown error"; }
};

enum class LoadResult { Loaded, Missing, Damaged, Unreadable };

std::string hexBytes(const std::vector<std::uint8_t>& data) {
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", data[i]);
        out += buf;
    }
    return out;
}

bool parseHexBytes(std::string_view text, std::vector<std::uint8_t>& out) {
    out.clear();
    if (text.empty()) return true;
    std::size_t i = 0;
    while (true) {
        if (i + 2 > text.size() || !g_ascii_isxdigit(text[i]) || !g_ascii_isxdigit(text[i + 1]))
            return false;
        out.push_back(
            std::uint8_t(g_ascii_xdigit_value(text[i]) << 4 | g_ascii_xdigit_value(text[i + 1])));
        i += 2;
        if (i == text.size()) return true;
        if (text[i] != ',') return false;
        ++i;
    }
}

// The value's text form in the file; `asString` when it is written with set_string.
std::string encodeValue(ValueType type, const std::vector<std::uint8_t>& data, bool& asString) {
    asString = false;
    if (type == ValueType::Dword && data.size() == 4) {
        char buf[16];
        const std::uint32_t v = std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                                std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24;
        std::snprintf(buf, sizeof buf, "dword:%08x", v);
        return buf;
    }
    if (type == ValueType::String && !data.empty() && data.back() == 0 &&
        std::memchr(data.data(), 0, data.size() - 1) == nullptr) {
        asString = true;
        return "string:" + text::cp1252ToUtf8(std::string_view(
                               reinterpret_cast<const char*>(data.data()), data.size() - 1));
    }
    if (type == ValueType::Binary) return "hex:" + hexBytes(data);
    return "hex(" + std::to_string(static_cast<std::uint32_t>(type)) + "):" + hexBytes(data);
}

bool decodeValue(std::string_view text, StoredValue& out) {
    if (text.substr(0, 6) == "dword:") {
        std::string_view digits = text.substr(6);
        if (digits.empty() || digits.size() > 8) return false;
        std::uint32_t v = 0;
        for (char c : digits) {
            if (!g_ascii_isxdigit(c)) return false;
            v = v << 4 | std::uint32_t(g_ascii_xdigit_value(c));
        }
        out.type = ValueType::Dword;
        out.data = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                    std::uint8_t(v >> 24)};
        return true;
    }
    if (text.substr(0, 7) == "string:") {
        const std::string bytes = text::utf8ToCp1252(text.substr(7));
        out.type = ValueType::String;
        out.data.assign(bytes.begin(), bytes.end());
        out.data.push_back(0);
        return true;
    }
    if (text.substr(0, 4) == "hex:") {
        out.type = ValueType::Binary;
        return parseHexBytes(text.substr(4), out.data);
    }
    if (text.substr(0, 4) == "hex(") {
        const std::size_t close = text.find("):");
        if (close == std::string_view::npos || close == 4 || close > 14) return false;
        std::uint64_t n = 0;
        for (char c : text.substr(4, close - 4)) {
            if (!g_ascii_isdigit(c)) return false;
            n = n * 10 + std::uint64_t(c - '0');
        }
        if (n > 0xFFFFFFFFu) return false;
        out.type = static_cast<ValueType>(n);
        return parseHexBytes(text.substr(close + 2), out.data);
    }
    return false;
}

class FileKey : public SettingsKey {
  public:
    FileKey(std::string file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

    bool query(std::string_view name, StoredValue& out) override {
        if (!isValidValueName(name)) return false;
        KeyFilePtr kf;
        if (load(kf) != LoadResult::Loaded) return false;
        const std::string n(name);
        ErrorHolder err;
        gchar* raw = g_key_file_get_string(kf.get(), kGroup, n.c_str(), &err.error);
        if (!raw) return false;
        StoredValue value;
        const bool ok = decodeValue(raw, value);
        g_free(raw);
        if (!ok) {
            warn("value \"" + n + "\" is malformed; it reads as missing");
            return false;
        }
        out = std::move(value);
        return true;
    }

    bool set(std::string_view name, ValueType type, const std::uint8_t* data,
             std::size_t size) override {
        if (!isValidValueName(name)) return false;
        KeyFilePtr kf;
        if (!loadForWrite(kf)) return false;
        const std::string n(name);
        bool asString = false;
        const std::string text =
            encodeValue(type, std::vector<std::uint8_t>(data, data + size), asString);
        if (asString) {
            g_key_file_set_string(kf.get(), kGroup, n.c_str(), text.c_str());
        } else {
            g_key_file_set_value(kf.get(), kGroup, n.c_str(), text.c_str());
        }
        return save(kf.get());
    }

    bool remove(std::string_view name) override {
        if (!isValidValueName(name)) return false;
        KeyFilePtr kf;
        if (!loadForWrite(kf)) return false;
        const std::string n(name);
        if (!g_key_file_has_key(kf.get(), kGroup, n.c_str(), nullptr)) return true;
        g_key_file_remove_key(kf.get(), kGroup, n.c_str(), nullptr);
        return save(kf.get());
    }

    // Write an empty key file when there is none; false when it cannot be made.
    bool create() {
        struct stat st;
        if (g_stat(file_.c_str(), &st) == 0) return S_ISREG(st.st_mode);
        KeyFilePtr kf(g_key_file_new());
        return save(kf.get());
    }

  private:
    LoadResult load(KeyFilePtr& kf) {
        kf.reset(g_key_file_new());
        gchar* contents = nullptr;
        gsize length = 0;
        ErrorHolder err;
        struct stat st;
        if (g_stat(file_.c_str(), &st) != 0) {
            if (errno == ENOENT) return LoadResult::Missing;
            warn(std::string("cannot be read: ") + std::strerror(errno));
            return LoadResult::Unreadable;
        }
        if (!S_ISREG(st.st_mode)) {
            warn("is not a regular file");
            return LoadResult::Unreadable;
        }
        if (st.st_size > static_cast<off_t>(kMaxFileSize)) {
            warn("is too large; it reads as empty");
            return LoadResult::Damaged;
        }
        if (!g_file_get_contents(file_.c_str(), &contents, &length, &err.error)) {
            if (g_error_matches(err.error, G_FILE_ERROR, G_FILE_ERROR_NOENT))
                return LoadResult::Missing;
            warn(std::string("cannot be read: ") + err.message());
            return LoadResult::Unreadable;
        }
        const bool ok = g_utf8_validate(contents, static_cast<gssize>(length), nullptr) &&
                        g_key_file_load_from_data(kf.get(), contents, length,
                                                  G_KEY_FILE_KEEP_COMMENTS, &err.error);
        g_free(contents);
        if (!ok) {
            warn(std::string("is damaged (") + (err.error ? err.message() : "not UTF-8") +
                 "); it reads as empty");
            kf.reset(g_key_file_new());
            return LoadResult::Damaged;
        }
        return LoadResult::Loaded;
    }

    // The current contents to change; a damaged file is first moved aside so that nothing
    // of it is lost. False when the file exists but cannot be read.
    bool loadForWrite(KeyFilePtr& kf) {
        switch (load(kf)) {
            case LoadResult::Loaded:
            case LoadResult::Missing:
                return true;
            case LoadResult::Damaged: {
                const std::string aside = file_ + ".damaged";
                if (g_rename(file_.c_str(), aside.c_str()) != 0) return false;
                warn("was moved to " + aside);
                kf.reset(g_key_file_new());
                return true;
            }
            case LoadResult::Unreadable:
                return false;
        }
        return false;
    }

    bool save(GKeyFile* kf) {
        // A heading naming the key, unless the file already has one of its own.
        gchar* heading = g_key_file_get_comment(kf, nullptr, nullptr, nullptr);
        if (!heading || !*heading) {
            const std::string comment = " Zavelle settings key " + text::cp1252ToUtf8(path_);
            g_key_file_set_comment(kf, nullptr, nullptr, comment.c_str(), nullptr);
        }
        g_free(heading);
        gsize length = 0;
        gchar* data = g_key_file_to_data(kf, &length, nullptr);
        gchar* dir = g_path_get_dirname(file_.c_str());
        const bool dirOk = g_mkdir_with_parents(dir, 0700) == 0;
        g_free(dir);
        ErrorHolder err;
        const bool ok =
            dirOk && g_file_set_contents_full(file_.c_str(), data, static_cast<gssize>(length),
                                              GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                    G_FILE_SET_CONTENTS_DURABLE),
                                              0600, &err.error);
        g_free(data);
        if (!ok)
            warn(std::string("could not be written: ") +
                 (dirOk ? err.message() : "cannot create its folder"));
        return ok;
    }

    // Once per key and message, so that repeated reads of a damaged file stay quiet.
    void warn(const std::string& what) {
        if (!warned_.insert(what).second) return;
        std::fprintf(stderr, "zavelle: settings file %s %s\n", file_.c_str(), what.c_str());
    }

    std::string file_;
    std::string path_;
    std::set<std::string> warned_;
};

}  // namespace

FileSettings::FileSettings(std::string root) : root_(std::move(root)) {}

std::string FileSettings::defaultRoot() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/zavelle";
    const char* home = std::getenv("HOME");
    std::string base = home && home[0] == '/' ? home : g_get_home_dir();
    return base + "/.config/zavelle";
}

std::string FileSettings::fileFor(std::string_view path) const {
    if (!isValidKeyPath(path)) return {};
    std::string file = root_ + "/";
    for (char c : path) file += c == '\\' ? '/' : c;
    return file + ".ini";
}

std::unique_ptr<SettingsKey> FileSettings::openKey(std::string_view path) {
    const std::string file = fileFor(path);
    if (file.empty() || root_.empty()) return nullptr;
    auto key = std::make_unique<FileKey>(file, std::string(path));
    if (!key->create()) return nullptr;
    return key;
}

}  // namespace zavelle::platform::posix
