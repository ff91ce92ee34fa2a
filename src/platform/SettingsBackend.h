#pragma once
// Seam: a registry-like settings store. Keys are opened by a backslash-separated path
// ("SOFTWARE\ovuno\Zavelle") and created when missing; each key holds named values of
// three types. Values are raw bytes as the registry keeps them: a DWORD is 4 bytes
// little-endian, a string is its Windows-1252 bytes followed by one NUL, binary is as given.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace zavelle::platform {

enum class ValueType : std::uint32_t { String = 1, Binary = 3, Dword = 4 };

struct StoredValue {
    ValueType type = ValueType::Binary;
    std::vector<std::uint8_t> data;
};

class SettingsKey {
  public:
    virtual ~SettingsKey() = default;
    // The value's type and bytes; false when it is missing or the key's storage cannot be
    // read (a damaged store reads as empty).
    virtual bool query(std::string_view name, StoredValue& out) = 0;
    // Replace (or add) one value. The key's storage is replaced as a whole, atomically: on
    // failure the previous contents stay as they were. False on failure.
    virtual bool set(std::string_view name, ValueType type, const std::uint8_t* data,
                     std::size_t size) = 0;
    // Remove one value; true when it is gone afterwards (also when it never existed).
    virtual bool remove(std::string_view name) = 0;

    // Read, change and write back one value as one step: another program writing the same
    // key meanwhile loses nothing, and this change is made to the value stored now.
    // `change` gets the current value (`exists` false when it is missing or unreadable) and
    // returns false to leave it as it is. False when the value could not be written.
    using ValueChange = std::function<bool(StoredValue& value, bool exists)>;
    virtual bool update(std::string_view name, const ValueChange& change) {
        StoredValue value;
        const bool exists = query(name, value);
        if (!change(value, exists)) return true;
        return set(name, value.type, value.data.data(), value.data.size());
    }
};

class SettingsBackend {
  public:
    virtual ~SettingsBackend() = default;
    // Open the key at `path`, creating it when missing; null when the path is not a valid
    // key path or the store cannot be reached.
    virtual std::unique_ptr<SettingsKey> openKey(std::string_view path) = 0;
};

// Key paths and value names match exactly (case-sensitive).
// A key path is one or more non-empty names separated by single backslashes; a name is not
// "." or "..", and holds no '/', no control character and no NUL.
inline bool isValidKeyPath(std::string_view path) {
    if (path.empty() || path.size() > 1000) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('\\', start);
        std::string_view name =
            path.substr(start, end == std::string_view::npos ? end : end - start);
        if (name.empty() || name == "." || name == "..") return false;
        for (char c : name) {
            unsigned char b = static_cast<unsigned char>(c);
            if (b < 0x20 || b == 0x7F || c == '/') return false;
        }
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

// A value name is 1 to 255 bytes of printable ASCII without '=', '[' or ']', not starting
// with '#' and without leading or trailing spaces.
inline bool isValidValueName(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    if (name.front() == '#' || name.front() == ' ' || name.back() == ' ') return false;
    for (char c : name) {
        if (c < 0x20 || c > 0x7E || c == '=' || c == '[' || c == ']') return false;
    }
    return true;
}

}  // namespace zavelle::platform
