#pragma once
// The machine's identity and description that the score server receives: a random
// identifier kept in its own settings key, a short system description and a speed count.
#include <array>
#include <cstdint>
#include <string>

namespace zavelle::platform {
class SettingsBackend;
class SystemInfo;
}  // namespace zavelle::platform

namespace zavelle::online {

// 16 bytes in GUID memory layout (32-bit, 16-bit, 16-bit little-endian, then 8 bytes).
using ComputerId = std::array<std::uint8_t, 16>;

// The identifier in memory, all zero until loaded.
ComputerId& computerId();

// Read "ID" of "SOFTWARE\ovuno\ComputerID"; when there is none (or it is longer than 16
// bytes) create a random one and store it. A key that cannot be opened leaves the
// identifier as it is, except that one never loaded becomes a random one for this run
// only (nothing stored); a shorter value fills the identifier as far as it goes.
void loadComputerId();
void loadComputerId(platform::SettingsBackend* settings, platform::SystemInfo* system);

// 36 characters: 8-4-4-4-12 upper-case hexadecimal digits.
std::string computerIdText();
std::string computerIdText(const ComputerId& id);

// "CPU <processor> Ver <major>.<minor> Build <build>".
std::string systemDescription();
std::string systemDescription(platform::SystemInfo& system);

// The clock reads that fit into about two seconds of the calendar clock, measured after
// waiting for a second boundary; takes three to four seconds.
std::int32_t machineSpeed();
std::int32_t machineSpeed(platform::SystemInfo& system);

}  // namespace zavelle::online
