/*
 * Keeps settings in nested maps, key path to value name to value, held in one State. The store and
 * the keys it opens share that State through a shared_ptr, so a value set through one key is seen
 * by the others, and a key stays usable after the store is gone. readOnly is checked at each write
 * and so affects keys already open, while available is checked only in openKey.
 */
#include "platform/headless/MemorySettings.h"

namespace zavelle::platform::headless {

namespace {

class MemoryKey : public SettingsKey {
  public:
    MemoryKey(std::shared_ptr<MemorySettings::State> state, std::string path)
        : state_(std::move(state)), path_(std::move(path)) {}

    bool query(std::string_view name, StoredValue& out) override {
        // Looked up with find, since operator[] would create the key just by reading it.
        const auto key = state_->keys.find(path_);
        if (key == state_->keys.end()) return false;
        const auto value = key->second.find(name);
        if (value == key->second.end()) return false;
        out = value->second;
        return true;
    }

    bool set(std::string_view name, ValueType type, const std::uint8_t* data,
             std::size_t size) override {
        if (state_->readOnly || !isValidValueName(name)) return false;
        // Creates the key and the value as needed; the key may be absent if it was opened while
        // the store was read-only.
        StoredValue& value = state_->keys[path_][std::string(name)];
        value.type = type;
        value.data.assign(data, data + size);
        return true;
    }

    bool remove(std::string_view name) override {
        if (state_->readOnly) return false;
        const auto key = state_->keys.find(path_);
        // Removing what is not there counts as success.
        if (key == state_->keys.end()) return true;
        const auto value = key->second.find(name);
        if (value != key->second.end()) key->second.erase(value);
        return true;
    }

  private:
    std::shared_ptr<MemorySettings::State> state_;
    std::string path_;
};

}  // namespace

MemorySettings::MemorySettings() : state_(std::make_shared<State>()) {}

std::unique_ptr<SettingsKey> MemorySettings::openKey(std::string_view path) {
    if (!state_->available || !isValidKeyPath(path)) return nullptr;
    // Opening creates an empty key, so hasKey is true before any value is set. A read-only store
    // skips this but still returns a key, whose queries find nothing.
    if (!state_->readOnly) state_->keys[std::string(path)];
    return std::make_unique<MemoryKey>(state_, std::string(path));
}

bool MemorySettings::hasKey(std::string_view path) const {
    return state_->keys.find(path) != state_->keys.end();
}

bool MemorySettings::peek(std::string_view path, std::string_view name, StoredValue& out) const {
    const auto key = state_->keys.find(path);
    if (key == state_->keys.end()) return false;
    const auto value = key->second.find(name);
    if (value == key->second.end()) return false;
    out = value->second;
    return true;
}

}  // namespace zavelle::platform::headless
