// Fuzz target: bytes as a settings key file -> the file store's reader (size, UTF-8 and
// key-file checks, every value's text form) and the settings store's user side (DWORD,
// string and binary reads); every value read survives its own text form's round trip. Now
// and then a write follows, which moves a damaged file aside or changes the one value.
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/posix/FileSettings.h"
#include "text/KeyFileValue.h"
#include "text/RegistryStore.h"

namespace {

using namespace zavelle;
using namespace zavelle::text;
namespace fs = std::filesystem;

// A folder of its own under the temporary folder, removed at exit (kept alive until then).
const std::string& root() {
    static const std::string* dir = [] {
        auto* pattern =
            new std::string((fs::temp_directory_path() / "zavelle-fuzz-settings-XXXXXX").string());
        if (!mkdtemp(pattern->data())) __builtin_trap();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(root(), ignored);
        });
        return pattern;
    }();
    return *dir;
}

// The value names the bytes hold, as a key file reads them (whatever the group).
std::vector<std::string> namesIn(const std::string& text) {
    std::vector<std::string> names = {"language", "time", "lastLogin", "ID"};
    std::size_t at = 0;
    while (at < text.size() && names.size() < 64) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0) {
            std::string name = line.substr(0, eq);
            while (!name.empty() && name.back() == ' ') name.pop_back();
            names.push_back(name);
        }
        at = end + 1;
    }
    return names;
}

void sameValue(const platform::StoredValue& a, const platform::StoredValue& b) {
    if (a.type != b.type || a.data != b.data) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const fs::path file = fs::path(root()) / "SOFTWARE" / "ovuno" / "Zavelle.ini";
    fs::create_directories(file.parent_path());
    if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }

    platform::posix::FileSettings settings(root());
    settings.setWarningSink([](const std::string&) {});
    RegistryStore store;
    if (!store.open(settings, kProgramKeyPath)) __builtin_trap();
    auto key = settings.openKey(kProgramKeyPath);
    for (const std::string& name : namesIn(bytes)) {
        platform::StoredValue value;
        if (key->query(name, value)) {
            // The text form it would be written in reads back as the same value.
            bool asString = false;
            const std::string text = encodeKeyFileValue(value, asString);
            platform::StoredValue again;
            if (!decodeKeyFileValue(text, again)) __builtin_trap();
            sameValue(value, again);
        }
        if (const char* text = store.readString(name)) {
            if (std::string(text).size() >= RegistryStore::kStringCapacity) __builtin_trap();
        }
        store.readDword(name);
        store.findDword(name);
        std::uint8_t id[16];
        std::size_t length = 0;
        if (store.readBinary(name, id, sizeof id, &length) && length > sizeof id) __builtin_trap();
    }
    // The value texts on their own, outside any file.
    platform::StoredValue direct;
    if (decodeKeyFileValue(bytes, direct)) {
        bool asString = false;
        platform::StoredValue again;
        if (!decodeKeyFileValue(encodeKeyFileValue(direct, asString), again)) __builtin_trap();
        sameValue(direct, again);
    }
    // A write now and then (each is flushed to disk): it keeps every other value readable
    // and never loses a damaged file.
    if (size > 0 && data[0] % 32 == 7) {
        if (!store.writeDword("fuzzProbe", 42) || store.readDword("fuzzProbe") != 42)
            __builtin_trap();
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(file.parent_path(), ignored))
            if (entry.path().filename().string().find(".damaged") != std::string::npos)
                fs::remove(entry.path(), ignored);
    }
    return 0;
}
