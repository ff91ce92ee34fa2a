#pragma once
// The settings store in the registry. Keys are written under HKEY_CURRENT_USER, which every
// user may write, with the key paths, value names and types the program has always used; a
// value missing there is read from HKEY_LOCAL_MACHINE, where an earlier install (which wrote
// there, and so only for administrators) may have left it: first its 32-bit view, where
// that 32-bit program's values lie on a 64-bit system, then the native one. The machine key
// is only ever read.
//
// Strings are kept as REG_SZ in UTF-16, converted from and to the program's Windows-1252.
#include <windows.h>

#include <memory>
#include <string_view>
#include <vector>

#include "platform/SettingsBackend.h"

namespace zavelle::platform::win32 {

class RegistrySettings : public SettingsBackend {
  public:
    // `userRoot` is written; the `machineRoots` are read in order for values it lacks.
    // Tests give keys of their own here.
    RegistrySettings(HKEY userRoot, std::vector<HKEY> machineRoots);
    // HKEY_CURRENT_USER, then HKEY_LOCAL_MACHINE (32-bit view, then native).
    RegistrySettings();
    ~RegistrySettings() override;
    RegistrySettings(const RegistrySettings&) = delete;
    RegistrySettings& operator=(const RegistrySettings&) = delete;

    std::unique_ptr<SettingsKey> openKey(std::string_view path) override;

    struct Fallback {
        HKEY root;
        REGSAM view;  // KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0
    };

  private:
    HKEY userRoot_;
    std::vector<Fallback> fallbacks_;
};

}  // namespace zavelle::platform::win32
