/*
 * Wraps a settings store so that changes made through its keys also reach the event log. openKey
 * puts a LoggedKey around the key the inner store returns; that key forwards each call first and
 * logs afterwards, so the entry can carry the outcome. Reads pass through unlogged.
 */
#include "platform/eventlog/LoggedSettings.h"

#include <cstdint>
#include <string>

#include "platform/eventlog/EventLog.h"

namespace zavelle::platform::eventlog {

namespace {

class LoggedKey : public SettingsKey {
  public:
    LoggedKey(std::unique_ptr<SettingsKey> inner, std::string_view path)
        : inner_(std::move(inner)), path_(path) {}

    bool query(std::string_view name, StoredValue& out) override {
        return inner_->query(name, out);
    }

    bool set(std::string_view name, ValueType type, const std::uint8_t* data,
             std::size_t size) override {
        const bool ok = inner_->set(name, type, data, size);
        logWrite(name, type, data, size, ok);
        return ok;
    }

    // The new value exists only inside the inner key's callback, so the lambda copies it out after
    // change has edited it. When change declines, nothing is logged; a failed write is logged with
    // ok false.
    bool update(std::string_view name, const ValueChange& change) override {
        StoredValue written;
        bool changed = false;
        const bool ok = inner_->update(name, [&](StoredValue& value, bool exists) {
            changed = change(value, exists);
            written = value;
            return changed;
        });
        if (changed) logWrite(name, written.type, written.data.data(), written.data.size(), ok);
        return ok;
    }

    bool remove(std::string_view name) override {
        const bool ok = inner_->remove(name);
        eventLog().write(LogEntry("settings_remove")
                             .add("key", std::string_view(path_))
                             .add("name", name)
                             .add("ok", ok));
        return ok;
    }

  private:
    void logWrite(std::string_view name, ValueType type, const std::uint8_t* data, std::size_t size,
                  bool ok) {
        LogEntry e("settings_write");
        e.add("key", std::string_view(path_)).add("name", name);
        // A Dword of any other size falls through to the hex form below.
        if (type == ValueType::Dword && size == 4) {
            const std::uint32_t v = std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                    std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24;
            // Widening to 64 bits keeps large values positive: bytes ff ff ff ff log as
            // 4294967295, not -1.
            e.add("type", "dword").add("value", std::int64_t{v});
        } else if (type == ValueType::String) {
            std::string_view text(reinterpret_cast<const char*>(data), size);
            // One terminating null is dropped; further ones stay in the text.
            if (!text.empty() && text.back() == '\0') text.remove_suffix(1);
            e.add("type", "string").add("value", text);
        } else {
            static const char* hex = "0123456789abcdef";
            std::string bytes;
            for (std::size_t i = 0; i < size; ++i) {
                // High digit first: byte 0x2f becomes "2f".
                bytes += hex[data[i] >> 4];
                bytes += hex[data[i] & 15];
            }
            e.add("type", "binary").add("value", std::string_view(bytes));
        }
        e.add("ok", ok);
        eventLog().write(e);
    }

    std::unique_ptr<SettingsKey> inner_;
    // An own copy, since the view given to openKey may end before the key does.
    std::string path_;
};

}  // namespace

std::unique_ptr<SettingsKey> LoggedSettings::openKey(std::string_view path) {
    // With no inner store set, opening fails just as it does when the store has no key to give.
    if (!inner_) return nullptr;
    std::unique_ptr<SettingsKey> key = inner_->openKey(path);
    if (!key) return nullptr;
    return std::make_unique<LoggedKey>(std::move(key), path);
}

}  // namespace zavelle::platform::eventlog
