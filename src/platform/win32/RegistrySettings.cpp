/*
 * Keeps settings as registry values, with one key to write and others to fall back on.
 * RegistrySettings::openKey opens the path under the user root and under those fallback roots that
 * have it, then passes the handles to a RegistryKey, which owns and closes them. A query tries the
 * user key and then the fallbacks in order, while set and remove change the user key alone. Text
 * is converted between Windows-1252 and UTF-16 on the way.
 */
#include "platform/win32/RegistrySettings.h"

#include <cstring>
#include <string>

#include "platform/win32/WideText.h"

namespace zavelle::platform::win32 {

namespace {

std::wstring wideName(std::string_view name) { return widen(name); }

// One value read from an open key; false when it is missing or unreadable.
bool readValue(HKEY key, std::string_view name, StoredValue& out) {
    const std::wstring wname = wideName(name);
    DWORD type = 0, size = 0;
    // With no buffer given, this call only reports the type and the size.
    LONG rc = RegQueryValueExW(key, wname.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return false;
    std::vector<std::uint8_t> data(size);
    // The value can grow between the size query and the read. ERROR_MORE_DATA then brings the new
    // size for another try; after three such tries rc still holds the error and the check below
    // the loop returns false.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD got = static_cast<DWORD>(data.size());
        rc = RegQueryValueExW(key, wname.c_str(), nullptr, &type, data.data(), &got);
        if (rc == ERROR_MORE_DATA) {
            data.resize(got);
            continue;
        }
        if (rc != ERROR_SUCCESS) return false;
        data.resize(got);
        break;
    }
    if (rc != ERROR_SUCCESS) return false;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // UTF-16 to the program's bytes, up to the first NUL, then one NUL.
        std::wstring text(data.size() / 2, L'\0');
        // Stored strings need not end in a NUL or have an even length: 7 bytes give three units,
        // and the odd last byte is dropped.
        if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
        const std::size_t end = text.find(L'\0');
        if (end != std::wstring::npos) text.resize(end);
        const std::string bytes = narrow(text);
        out.type = ValueType::String;
        out.data.assign(bytes.begin(), bytes.end());
        out.data.push_back(0);
        return true;
    }
    // Other types, such as REG_QWORD or REG_MULTI_SZ, come back as Binary with their bytes
    // unchanged.
    out.type = type == REG_DWORD ? ValueType::Dword : ValueType::Binary;
    out.data = std::move(data);
    return true;
}

// Takes over all the handles it is given; the order of `machine` is the order of lookup.
class RegistryKey : public SettingsKey {
  public:
    RegistryKey(HKEY user, std::vector<HKEY> machine) : user_(user), machine_(std::move(machine)) {}
    ~RegistryKey() override {
        RegCloseKey(user_);
        for (HKEY k : machine_) RegCloseKey(k);
    }

    bool query(std::string_view name, StoredValue& out) override {
        if (!isValidValueName(name)) return false;
        // The first key that yields the name wins, so a user value hides any machine value
        // whatever their types.
        if (readValue(user_, name, out)) return true;
        for (HKEY k : machine_)
            if (readValue(k, name, out)) return true;
        return false;
    }

    bool set(std::string_view name, ValueType type, const std::uint8_t* data,
             std::size_t size) override {
        // Null data passes when the size is 0, so an empty string can be stored.
        if (!isValidValueName(name) || (size && !data)) return false;
        const std::wstring wname = wideName(name);
        LONG rc;
        if (type == ValueType::String) {
            // The text ends at the first NUL, or at `size` when there is none. The bytes "ab" and
            // a NUL, size 3, are written as (2 + 1) * 2 = 6 bytes, since REG_SZ data includes its
            // terminator.
            std::string_view text(reinterpret_cast<const char*>(data), size);
            const std::size_t end = text.find('\0');
            if (end != std::string_view::npos) text = text.substr(0, end);
            const std::wstring wide = widen(text);
            rc = RegSetValueExW(user_, wname.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(wide.c_str()),
                                static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
        } else {
            // The registry takes a 32-bit byte count, and the cast below would silently shorten a
            // larger one.
            if (size > 0xFFFFFFFFu) return false;
            const DWORD kind = type == ValueType::Dword ? REG_DWORD : REG_BINARY;
            if (kind == REG_DWORD && size != 4) return false;
            rc = RegSetValueExW(user_, wname.c_str(), 0, kind, data, static_cast<DWORD>(size));
        }
        return rc == ERROR_SUCCESS;
    }

    // Gone from the user's key; a value an earlier install left in the machine key is
    // still read after this (it cannot be removed from here), so that counts as not gone.
    bool remove(std::string_view name) override {
        if (!isValidValueName(name)) return false;
        const LONG rc = RegDeleteValueW(user_, wideName(name).c_str());
        // A value that was not there to delete is no failure.
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return false;
        StoredValue left;
        for (HKEY k : machine_)
            if (readValue(k, name, left)) return false;
        return true;
    }

  private:
    HKEY user_;
    std::vector<HKEY> machine_;
};

}  // namespace

RegistrySettings::RegistrySettings(HKEY userRoot, std::vector<HKEY> machineRoots)
    : userRoot_(userRoot) {
    // View 0 leaves the choice of registry view to the system's default for this process.
    for (HKEY k : machineRoots) fallbacks_.push_back({k, 0});
}

RegistrySettings::RegistrySettings()
    : userRoot_(HKEY_CURRENT_USER),
      fallbacks_{{HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY}, {HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY}} {}

RegistrySettings::~RegistrySettings() = default;

std::unique_ptr<SettingsKey> RegistrySettings::openKey(std::string_view path) {
    if (!isValidKeyPath(path)) return nullptr;
    const std::wstring wpath = widen(path);
    HKEY user = nullptr;
    // Creates the key if it is missing, so opening a path merely to read it also leaves a key
    // under the user root. If this fails, the result is null even where a fallback has the path.
    if (RegCreateKeyExW(userRoot_, wpath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &user, nullptr) != ERROR_SUCCESS)
        return nullptr;
    std::vector<HKEY> machine;
    for (const Fallback& f : fallbacks_) {
        HKEY key = nullptr;
        // A root without the path, or one that denies access, is simply left out of the lookup.
        if (RegOpenKeyExW(f.root, wpath.c_str(), 0, KEY_QUERY_VALUE | f.view, &key) ==
            ERROR_SUCCESS)
            machine.push_back(key);
    }
    return std::make_unique<RegistryKey>(user, std::move(machine));
}

}  // namespace zavelle::platform::win32
