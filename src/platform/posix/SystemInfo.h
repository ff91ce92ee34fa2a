#pragma once
// System facts on Linux: kernel release from uname, processor from the machine name, the
// program's own file from /proc/self/exe, random bytes from getrandom.
#include <string_view>

#include "platform/SystemInfo.h"

namespace zavelle::platform::posix {

// "6.1.0-13-amd64" -> 6, 1, 0: the first three dot-separated numbers, missing ones 0.
OsVersion parseKernelRelease(std::string_view release);
// i386 -> 386, i486 -> 486, i586/i686/x86_64 -> Pentium, mips* -> R4000, alpha -> 21064.
ProcessorType processorFromMachine(std::string_view machine);

class PosixSystemInfo : public SystemInfo {
  public:
    OsVersion osVersion() override;
    ProcessorType processorType() override;
    std::string ownFilePath() override;
    bool randomGuid(std::array<std::uint8_t, 16>& out) override;
    std::time_t wallSeconds() override;
};

}  // namespace zavelle::platform::posix
