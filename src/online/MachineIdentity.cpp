#include "online/MachineIdentity.h"

#include <cstdio>
#include <memory>

#include "online/OnlineState.h"
#include "platform/Services.h"
#include "platform/SettingsBackend.h"
#include "platform/SystemInfo.h"
#include "text/RegistryStore.h"

namespace zavelle::online {

ComputerId& computerId() { return onlineState().computerId; }

void loadComputerId() {
    loadComputerId(platform::services().settings, platform::services().system);
}

namespace {

// A random identifier (a version 4 GUID); false without a random source.
bool makeComputerId(platform::SystemInfo* system, ComputerId& out) {
    ComputerId fresh{};
    if (!system || !system->randomGuid(fresh)) return false;
    fresh[7] = static_cast<std::uint8_t>((fresh[7] & 0x0F) | 0x40);  // version 4
    fresh[8] = static_cast<std::uint8_t>((fresh[8] & 0x3F) | 0x80);  // variant 1
    out = fresh;
    return true;
}

}  // namespace

void loadComputerId(platform::SettingsBackend* settings, platform::SystemInfo* system) {
    ComputerId& id = computerId();
    std::unique_ptr<platform::SettingsKey> key =
        settings ? settings->openKey(text::kComputerIdKeyPath) : nullptr;
    if (!key) {
        // The identity cannot be kept (no store, or something else where its key should
        // be): as without a random source, nothing is stored, so a later start can still
        // make one. But an identifier never loaded would go out as all zeros, the same for
        // every such machine: this run gets one of its own instead.
        if (id == ComputerId{}) makeComputerId(system, id);
        return;
    }
    platform::StoredValue stored;
    if (key->query(text::kComputerIdValue, stored) && stored.data.size() <= id.size()) {
        for (std::size_t i = 0; i < stored.data.size(); ++i) id[i] = stored.data[i];
        return;
    }
    // Without a random source nothing is stored, so a later start can still make one.
    if (!makeComputerId(system, id)) return;
    key->set(text::kComputerIdValue, platform::ValueType::Binary, id.data(), id.size());
}

std::string computerIdText() { return computerIdText(computerId()); }

std::string computerIdText(const ComputerId& id) {
    auto le32 = [&](int at) {
        return static_cast<unsigned>(id[at]) | static_cast<unsigned>(id[at + 1]) << 8 |
               static_cast<unsigned>(id[at + 2]) << 16 | static_cast<unsigned>(id[at + 3]) << 24;
    };
    auto le16 = [&](int at) {
        return static_cast<unsigned>(id[at]) | static_cast<unsigned>(id[at + 1]) << 8;
    };
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", le32(0),
                  le16(4), le16(6), id[8], id[9], id[10], id[11], id[12], id[13], id[14], id[15]);
    return text;
}

std::string systemDescription() {
    platform::SystemInfo* system = platform::services().system;
    if (!system) return "CPU UNKNOWN Ver 0.0 Build 0";
    return systemDescription(*system);
}

std::string systemDescription(platform::SystemInfo& system) {
    const char* processor = "UNKNOWN";
    switch (system.processorType()) {
        case platform::ProcessorType::Intel386:
            processor = "INTEL 386";
            break;
        case platform::ProcessorType::Intel486:
            processor = "INTEL 486";
            break;
        case platform::ProcessorType::IntelPentium:
            processor = "INTEL PENTIUM";
            break;
        case platform::ProcessorType::MipsR4000:
            processor = "MIPS R4000";
            break;
        case platform::ProcessorType::Alpha21064:
            processor = "ALPHA 21064";
            break;
        default:
            break;
    }
    platform::OsVersion version = system.osVersion();
    char text[96];
    std::snprintf(text, sizeof text, "CPU %s Ver %u.%u Build %u", processor,
                  static_cast<unsigned>(version.major), static_cast<unsigned>(version.minor),
                  static_cast<unsigned>(version.build));
    return text;
}

std::int32_t machineSpeed() {
    platform::SystemInfo* system = platform::services().system;
    return system ? machineSpeed(*system) : 0;
}

std::int32_t machineSpeed(platform::SystemInfo& system) {
    std::time_t t0 = system.wallSeconds();
    while (system.wallSeconds() <= t0 + 1) {
    }
    std::time_t t1 = system.wallSeconds();
    std::int32_t count = 0;
    while (system.wallSeconds() <= t1 + 1) ++count;
    return count;
}

}  // namespace zavelle::online
