/*
 * Answers questions about the machine from Linux system calls and /proc, asking anew at each call
 * and keeping no state. Parsing the kernel's strings is split into free functions that make no
 * system call, so they give the same answer for the same text on any machine.
 */
#include "platform/posix/SystemInfo.h"

#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace zavelle::platform::posix {

// Stops at the first part that does not start with a digit or is not followed by a dot, leaving
// the rest 0: "5.15-rc1" gives 5, 15, 0.
OsVersion parseKernelRelease(std::string_view release) {
    std::uint32_t parts[3] = {0, 0, 0};
    std::size_t i = 0;
    for (int part = 0; part < 3; ++part) {
        if (i >= release.size() || release[i] < '0' || release[i] > '9') break;
        std::uint64_t value = 0;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(release[i] - '0');
            // Capped after every digit, so the next multiplication by ten cannot overflow 64 bits
            // however long the number is.
            if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
            ++i;
        }
        parts[part] = static_cast<std::uint32_t>(value);
        if (i >= release.size() || release[i] != '.') break;
        ++i;
    }
    return OsVersion{parts[0], parts[1], parts[2]};
}

ProcessorType processorFromMachine(std::string_view machine) {
    if (machine == "i386") return ProcessorType::Intel386;
    if (machine == "i486") return ProcessorType::Intel486;
    // A 32-bit program on a 64-bit x86 system is told "Pentium" by the classic call.
    if (machine == "i586" || machine == "i686" || machine == "x86_64")
        return ProcessorType::IntelPentium;
    // Matches by prefix, so variants such as "mips64" are included.
    if (machine.substr(0, 4) == "mips") return ProcessorType::MipsR4000;
    if (machine.substr(0, 5) == "alpha") return ProcessorType::Alpha21064;
    return ProcessorType::Other;
}

OsVersion PosixSystemInfo::osVersion() {
    utsname names{};
    if (uname(&names) != 0) return {};
    return parseKernelRelease(names.release);
}

ProcessorType PosixSystemInfo::processorType() {
    utsname names{};
    if (uname(&names) != 0) return ProcessorType::Other;
    return processorFromMachine(names.machine);
}

std::string PosixSystemInfo::ownFilePath() {
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    // readlink adds no terminator, so the length it returned marks the end.
    return std::string(path, static_cast<std::size_t>(length));
}

bool PosixSystemInfo::randomGuid(std::array<std::uint8_t, 16>& out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        // May deliver fewer bytes than asked for or be interrupted by a signal, so the loop asks
        // for the remainder. On failure `out` may be partly filled.
        ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

std::time_t PosixSystemInfo::wallSeconds() { return std::time(nullptr); }

}  // namespace zavelle::platform::posix
