#pragma once
// Fixed system facts and a repeatable identifier for tests and the simulator. Its calendar
// clock moves one second every `readsPerSecond` reads, so the speed count is repeatable
// and takes no real time.
#include <cstdint>
#include <string>

#include "platform/SystemInfo.h"

namespace zavelle::platform::headless {

class FixedSystemInfo : public SystemInfo {
  public:
    OsVersion osVersion() override { return version; }
    ProcessorType processorType() override { return processor; }
    std::string ownFilePath() override { return programPath; }
    bool randomGuid(std::array<std::uint8_t, 16>& out) override;
    std::time_t wallSeconds() override;

    OsVersion version{6, 1, 0};
    ProcessorType processor = ProcessorType::IntelPentium;
    std::string programPath;     // empty: the checksum and size are 0
    std::uint32_t guidSeed = 1;  // each randomGuid draws the next bytes from it
    bool randomAvailable = true;
    std::uint32_t readsPerSecond = 1000;

  private:
    std::time_t seconds_ = 1000000;
    std::uint32_t reads_ = 0;
};

}  // namespace zavelle::platform::headless
