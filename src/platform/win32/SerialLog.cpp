/*
 * Puts one process-wide mutex around event log writes, settings key operations and listener calls.
 * Opening a key wraps the inner key, whose operations then each take the mutex for themselves; it
 * is not held between calls. The mutex is not recursive, so code run under it must not call
 * writeLog or another wrapper.
 */
#include "platform/win32/SerialLog.h"

#include <utility>

namespace zavelle::platform::win32 {

namespace {

class SerialKey : public SettingsKey {
  public:
    explicit SerialKey(std::unique_ptr<SettingsKey> inner) : inner_(std::move(inner)) {}
    bool query(std::string_view name, StoredValue& out) override {
        std::lock_guard hold(logMutex());
        return inner_->query(name, out);
    }
    bool set(std::string_view name, ValueType type, const std::uint8_t* data,
             std::size_t size) override {
        std::lock_guard hold(logMutex());
        return inner_->set(name, type, data, size);
    }
    bool remove(std::string_view name) override {
        std::lock_guard hold(logMutex());
        return inner_->remove(name);
    }
    bool update(std::string_view name, const ValueChange& change) override {
        std::lock_guard hold(logMutex());
        return inner_->update(name, change);
    }

  private:
    std::unique_ptr<SettingsKey> inner_;
};

}  // namespace

std::mutex& logMutex() {
    // Built on first use, which the language makes happen once even when threads arrive together.
    static std::mutex mutex;
    return mutex;
}

void writeLog(const eventlog::LogEntry& entry) {
    std::lock_guard hold(logMutex());
    eventlog::eventLog().write(entry);
}

std::unique_ptr<SettingsKey> SerialSettings::openKey(std::string_view path) {
    std::unique_ptr<SettingsKey> key;
    {
        std::lock_guard hold(logMutex());
        key = inner_ ? inner_->openKey(path) : nullptr;
    }
    // SerialKey uses its inner key unchecked, so null is passed on instead of wrapped.
    if (!key) return nullptr;
    return std::make_unique<SerialKey>(std::move(key));
}

std::function<void(const std::string&)> serialListener(
    std::function<void(const std::string&)> listener) {
    // An empty listener stays empty, so a caller's test such as ShellBrowser's still skips it.
    if (!listener) return {};
    return [listener = std::move(listener)](const std::string& url) {
        std::lock_guard hold(logMutex());
        listener(url);
    };
}

}  // namespace zavelle::platform::win32
