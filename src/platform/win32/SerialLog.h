#pragma once
// The event log is written from the dialog's thread and from the work a dialog hands to the
// background (its settings writes, its browser opens): one writer at a time. The backend's
// own events go through writeLog; the logged settings store and the browser listener are
// wrapped so that they take the same lock.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/SettingsBackend.h"
#include "platform/eventlog/EventLog.h"

namespace zavelle::platform::win32 {

std::mutex& logMutex();
void writeLog(const eventlog::LogEntry& entry);

// Every operation of the wrapped store's keys under the log's lock.
class SerialSettings : public SettingsBackend {
  public:
    explicit SerialSettings(SettingsBackend* inner) : inner_(inner) {}
    std::unique_ptr<SettingsKey> openKey(std::string_view path) override;

  private:
    SettingsBackend* inner_;
};

// `listener` called under the log's lock.
std::function<void(const std::string&)> serialListener(
    std::function<void(const std::string&)> listener);

}  // namespace zavelle::platform::win32
