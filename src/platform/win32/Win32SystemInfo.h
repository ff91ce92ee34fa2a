#pragma once
// System facts on Windows: the version from RtlGetVersion (GetVersionEx says "Windows 8"
// to programs without a compatibility manifest entry), the processor from
// GetNativeSystemInfo, the program's own file from GetModuleFileName, and a fresh GUID from
// CoCreateGuid.
#include <cstdint>

#include "platform/SystemInfo.h"

namespace zavelle::platform::win32 {

// The processor as the classic call numbers it. A 64-bit x86 processor is what a 32-bit
// program is told on such a system: a Pentium.
ProcessorType processorFromSystemInfo(std::uint16_t architecture, std::uint32_t processorType);

class Win32SystemInfo : public SystemInfo {
  public:
    OsVersion osVersion() override;
    ProcessorType processorType() override;
    // The path as the C runtime's narrow file functions take it (the ANSI code page); a path
    // with characters outside that code page is given in its short form.
    std::string ownFilePath() override;
    bool randomGuid(std::array<std::uint8_t, 16>& out) override;
    std::time_t wallSeconds() override;
};

}  // namespace zavelle::platform::win32
