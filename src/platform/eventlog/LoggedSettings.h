#pragma once
// A settings store that writes every change to the event log (settings_write events) and
// passes everything on to the store it wraps.
#include <memory>
#include <string_view>

#include "platform/SettingsBackend.h"

namespace zavelle::platform::eventlog {

class LoggedSettings : public SettingsBackend {
  public:
    explicit LoggedSettings(SettingsBackend* inner = nullptr) : inner_(inner) {}
    void setInner(SettingsBackend* inner) { inner_ = inner; }
    std::unique_ptr<SettingsKey> openKey(std::string_view path) override;

  private:
    SettingsBackend* inner_;
};

}  // namespace zavelle::platform::eventlog
