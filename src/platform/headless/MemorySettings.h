#pragma once
// In-memory settings store for tests and for runs that must remember nothing. Keys opened
// from one store share its values. A store can be made unavailable (every open fails, as
// without write access to the machine's settings) or read-only (every write fails).
#include <map>
#include <memory>
#include <string>

#include "platform/SettingsBackend.h"

namespace zavelle::platform::headless {

class MemorySettings : public SettingsBackend {
  public:
    MemorySettings();
    std::unique_ptr<SettingsKey> openKey(std::string_view path) override;

    void setAvailable(bool available) { state_->available = available; }
    void setReadOnly(bool readOnly) { state_->readOnly = readOnly; }

    // Direct access for tests: whether a key exists, and a value of it.
    bool hasKey(std::string_view path) const;
    bool peek(std::string_view path, std::string_view name, StoredValue& out) const;

    struct State {
        bool available = true;
        bool readOnly = false;
        std::map<std::string, std::map<std::string, StoredValue, std::less<>>, std::less<>> keys;
    };

  private:
    std::shared_ptr<State> state_;
};

}  // namespace zavelle::platform::headless
