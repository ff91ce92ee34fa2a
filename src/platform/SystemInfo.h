#pragma once
// Seam: facts about the machine and the running program that the score registration
// reports, a fresh random identifier, and the wall clock in whole seconds.
#include <array>
#include <cstdint>
#include <ctime>
#include <string>

namespace zavelle::platform {

struct OsVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t build = 0;
};

// Processor families in the numbering of the classic system information call.
enum class ProcessorType : std::uint32_t {
    Intel386 = 386,
    Intel486 = 486,
    IntelPentium = 586,
    MipsR4000 = 4000,
    Alpha21064 = 21064,
    Other = 0,
};

class SystemInfo {
  public:
    virtual ~SystemInfo() = default;
    virtual OsVersion osVersion() = 0;
    virtual ProcessorType processorType() = 0;
    // Path of the running program's own file; empty when unknown.
    virtual std::string ownFilePath() = 0;
    // 16 random bytes from the system's random source; false when none could be had.
    virtual bool randomGuid(std::array<std::uint8_t, 16>& out) = 0;
    // The C library's calendar clock, whole seconds.
    virtual std::time_t wallSeconds() = 0;
};

}  // namespace zavelle::platform
