#pragma once
// The program's settings key: opened once at start-up and kept open until the store is
// destroyed. Reads of a store that could not be opened give 0 or nothing; writes fail
// quietly. Values are the registry's raw bytes through the platform settings seam.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SettingsBackend.h"

namespace zavelle::text {

// "SOFTWARE\ovuno\" followed by the title, every space of the whole path turned into "_".
std::string programKeyPath(std::string_view title);

inline constexpr std::string_view kProgramKeyPath = "SOFTWARE\\ovuno\\Zavelle";
inline constexpr std::string_view kComputerIdKeyPath = "SOFTWARE\\ovuno\\ComputerID";
inline constexpr std::string_view kComputerIdValue = "ID";

// Value names of the program's key.
inline constexpr std::string_view kLanguageValue = "language";    // DWORD: 0 Swedish, 1 English
inline constexpr std::string_view kTimeValue = "time";            // DWORD: play time, ms
inline constexpr std::string_view kLastLoginValue = "lastLogin";  // string: last user name

class RegistryStore {
  public:
    static constexpr std::size_t kStringCapacity = 1024;

    RegistryStore() = default;
    virtual ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // Open (creating when missing) the key at `path` in the running backend's settings
    // (platform::services().settings), or in `backend`. A key already open is closed first.
    bool open(std::string_view path);
    bool open(platform::SettingsBackend& backend, std::string_view path);
    void close();
    bool isOpen() const { return key_ != nullptr; }

    // 0 when the key is not open, the value is missing or holds more than 4 bytes; the
    // stored type is not looked at (fewer bytes fill the low end).
    std::int32_t readDword(std::string_view name);
    // The text in the store's own 1024-byte buffer, valid until the next readString; null
    // when the key is not open, the value is missing, or its data (text and NUL) is 1024
    // bytes or more. Text ends at its first NUL.
    const char* readString(std::string_view name);
    // Copy a value's bytes into `buffer`; false when missing or longer than `capacity`
    // (the buffer is then untouched). `length` receives the count copied.
    bool readBinary(std::string_view name, void* buffer, std::size_t capacity,
                    std::size_t* length = nullptr);

    bool writeDword(std::string_view name, std::int32_t value);
    bool writeString(std::string_view name, std::string_view text);  // stored with its NUL
    bool writeBinary(std::string_view name, const void* data, std::size_t size);
    bool removeValue(std::string_view name);
    // Add `delta` to the DWORD stored now (read as readDword reads it; missing is 0) and
    // write the 32-bit sum back, as one step against other programs writing the key.
    bool addToDword(std::string_view name, std::int32_t delta);

    // Conveniences for settings with a default: nothing when the value is missing or
    // unreadable (a DWORD must hold exactly 4 bytes here).
    std::optional<std::int32_t> findDword(std::string_view name);
    std::optional<std::string> findString(std::string_view name);
    std::string readStringOr(std::string_view name, std::string_view fallback);
    std::int32_t readDwordOr(std::string_view name, std::int32_t fallback);

  private:
    std::unique_ptr<platform::SettingsKey> key_;
    char stringBuffer_[kStringCapacity] = {};
};

}  // namespace zavelle::text
