// Fuzz target: bytes as "name=value" lines of the program's settings key -> the online
// settings read from it (text values, and the time limit also as a DWORD) and the same
// lines as run overrides. Whatever the values, the settings in force stay usable: valid
// host names and ports, a time limit of 1 to 3600 s, a library name or none (the backend's);
// a value that does not parse changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "online/OnlineSettings.h"
#include "platform/headless/MemorySettings.h"
#include "text/RegistryStore.h"

namespace {

using namespace zavelle;
using namespace zavelle::online;
using namespace zavelle::text;

void usable(const OnlineSettings& s) {
    for (const ServerAddress* a : {&s.scoreServer, &s.webServer, &s.redirectServer}) {
        ServerAddress again;
        const std::string text = a->host + ":" + std::to_string(a->port);
        if (a->port == 0 || !parseServerAddress(text, again) || again.host != a->host ||
            again.port != a->port)
            __builtin_trap();
    }
    if (s.httpTimeout < 1 || s.httpTimeout > OnlineSettings::kMaxHttpTimeout) __builtin_trap();
    // Empty stands for the backend's own library; a name never holds a NUL.
    if (s.httpLibrary.find('\0') != std::string::npos) __builtin_trap();
}

bool sameSettings(const OnlineSettings& a, const OnlineSettings& b) {
    return a.scoreServer.host == b.scoreServer.host && a.scoreServer.port == b.scoreServer.port &&
           a.webServer.host == b.webServer.host && a.webServer.port == b.webServer.port &&
           a.redirectServer.host == b.redirectServer.host &&
           a.redirectServer.port == b.redirectServer.port && a.fieldKey == b.fieldKey &&
           a.httpLibrary == b.httpLibrary && a.httpTimeout == b.httpTimeout;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    platform::headless::MemorySettings backend;
    RegistryStore store;
    if (!store.open(backend, kProgramKeyPath)) __builtin_trap();
    OnlineSettings direct;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(at, end - at);
        at = end + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
        // "#" marks a DWORD: the time limit may be kept as a number.
        if (!value.empty() && value[0] == '#' && value.size() >= 5) {
            store.writeBinary(name, value.data() + 1, 4);
        } else {
            store.writeString(name, value);
        }
        const OnlineSettings before = direct;
        std::string error;
        if (!direct.apply(name, value, &error)) {
            if (error.empty() || !sameSettings(before, direct)) __builtin_trap();
        }
        usable(direct);
    }
    OnlineSettings loaded;
    loaded.load(store);
    usable(loaded);
    return 0;
}
