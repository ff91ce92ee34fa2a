/*
 * Typed reads and writes of settings are turned into raw bytes under one open key. The store owns
 * that key, and every access checks for it first, so a closed store answers with a default or a
 * failure. Numbers travel as little-endian bytes, texts with their terminating NUL. The find and
 * Or methods build on the same queries and tell a missing value apart from a stored zero.
 */
#include "text/RegistryStore.h"

#include <cstring>

#include "platform/Services.h"

namespace zavelle::text {

using platform::StoredValue;
using platform::ValueType;

// The title "My Game" gives SOFTWARE\ovuno\My_Game.
std::string programKeyPath(std::string_view title) {
    std::string path = "SOFTWARE\\ovuno\\";
    path.append(title);
    for (char& c : path) {
        if (c == ' ') c = '_';
    }
    return path;
}

RegistryStore::~RegistryStore() { close(); }

bool RegistryStore::open(std::string_view path) {
    platform::SettingsBackend* backend = platform::services().settings;
    if (!backend) {
        close();
        return false;
    }
    return open(*backend, path);
}

bool RegistryStore::open(platform::SettingsBackend& backend, std::string_view path) {
    // Closing first means that a failed open leaves the store closed, not still on the earlier
    // key.
    close();
    key_ = backend.openKey(path);
    return key_ != nullptr;
}

void RegistryStore::close() { key_.reset(); }

namespace {
// Up to 4 bytes, little-endian; fewer bytes fill the low end.
std::int32_t decodeDword(const std::vector<std::uint8_t>& data) {
    // Unsigned, so that a byte shifted into the top bit is well defined. The bytes 2C 01 give 300,
    // and no bytes give 0.
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < data.size() && i < 4; ++i) v |= std::uint32_t(data[i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}
}  // namespace

std::int32_t RegistryStore::readDword(std::string_view name) {
    StoredValue value;
    if (!key_ || !key_->query(name, value) || value.data.size() > 4) return 0;
    return decodeDword(value.data);
}

const char* RegistryStore::readString(std::string_view name) {
    StoredValue value;
    // The limit is strict because the NUL below needs one more place, at index 1023 at the most.
    // On failure the buffer keeps its earlier text.
    if (!key_ || !key_->query(name, value) || value.data.size() >= kStringCapacity) return nullptr;
    // An empty value (a "hex:" with no bytes) has no data to copy: it reads as "".
    if (!value.data.empty()) std::memcpy(stringBuffer_, value.data.data(), value.data.size());
    stringBuffer_[value.data.size()] = '\0';
    return stringBuffer_;
}

bool RegistryStore::readBinary(std::string_view name, void* buffer, std::size_t capacity,
                               std::size_t* length) {
    StoredValue value;
    if (!key_ || !key_->query(name, value) || value.data.size() > capacity) return false;
    if (!value.data.empty()) std::memcpy(buffer, value.data.data(), value.data.size());
    if (length) *length = value.data.size();
    return true;
}

bool RegistryStore::writeDword(std::string_view name, std::int32_t value) {
    if (!key_) return false;
    // Low byte first, the order decodeDword reads back; -1 is stored as FF FF FF FF.
    const std::uint32_t v = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                   std::uint8_t(v >> 24)};
    return key_->set(name, ValueType::Dword, bytes, 4);
}

bool RegistryStore::writeString(std::string_view name, std::string_view text) {
    if (!key_) return false;
    std::string data(text);
    // The NUL counts towards the stored size, so the longest text readString gives back is 1022
    // characters.
    data.push_back('\0');
    return key_->set(name, ValueType::String, reinterpret_cast<const std::uint8_t*>(data.data()),
                     data.size());
}

bool RegistryStore::writeBinary(std::string_view name, const void* data, std::size_t size) {
    if (!key_) return false;
    return key_->set(name, ValueType::Binary, static_cast<const std::uint8_t*>(data), size);
}

bool RegistryStore::addToDword(std::string_view name, std::int32_t delta) {
    if (!key_) return false;
    // Reading and adding both happen inside the callback, on the value update hands over. A
    // separate query and set would let another writer's change slip in between and be lost.
    return key_->update(name, [delta](StoredValue& value, bool exists) {
        const std::int32_t now = exists && value.data.size() <= 4 ? decodeDword(value.data) : 0;
        // Added as unsigned so that an overflow wraps: 2147483647 plus 1 is stored as -2147483648.
        const std::uint32_t sum =
            static_cast<std::uint32_t>(now) + static_cast<std::uint32_t>(delta);
        value.type = ValueType::Dword;
        value.data = {std::uint8_t(sum), std::uint8_t(sum >> 8), std::uint8_t(sum >> 16),
                      std::uint8_t(sum >> 24)};
        return true;
    });
}

bool RegistryStore::removeValue(std::string_view name) { return key_ && key_->remove(name); }

std::optional<std::int32_t> RegistryStore::findDword(std::string_view name) {
    StoredValue value;
    // Stricter than readDword: a value of 1 to 3 bytes counts as absent here, so readDwordOr gives
    // its fallback.
    if (!key_ || !key_->query(name, value) || value.data.size() != 4) return std::nullopt;
    return decodeDword(value.data);
}

std::optional<std::string> RegistryStore::findString(std::string_view name) {
    // Goes through the shared buffer, so a pointer from an earlier readString then shows this
    // text. The returned string is a copy of its own.
    const char* text = readString(name);
    if (!text) return std::nullopt;
    return std::string(text);
}

std::string RegistryStore::readStringOr(std::string_view name, std::string_view fallback) {
    std::optional<std::string> text = findString(name);
    return text ? *text : std::string(fallback);
}

std::int32_t RegistryStore::readDwordOr(std::string_view name, std::int32_t fallback) {
    return findDword(name).value_or(fallback);
}

}  // namespace zavelle::text
