/*
 * Answers questions about the machine and the program by asking Windows afresh at each call;
 * nothing is kept between calls. Failures are reported through the return value: a default
 * OsVersion, an empty path or false.
 */
#include "platform/win32/Win32SystemInfo.h"

// windows.h first: the others use its types.
// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <cstring>
#include <string>

namespace zavelle::platform::win32 {

// The processor number is tried first and the architecture second. A 64-bit x86 system reports a
// number none of the cases takes, so its architecture makes it IntelPentium; an ARM one ends as
// Other.
ProcessorType processorFromSystemInfo(std::uint16_t architecture, std::uint32_t processorType) {
    switch (processorType) {
        case PROCESSOR_INTEL_386:
            return ProcessorType::Intel386;
        case PROCESSOR_INTEL_486:
            return ProcessorType::Intel486;
        case PROCESSOR_INTEL_PENTIUM:
            return ProcessorType::IntelPentium;
        case PROCESSOR_MIPS_R4000:
            return ProcessorType::MipsR4000;
        case PROCESSOR_ALPHA_21064:
            return ProcessorType::Alpha21064;
        default:
            break;
    }
    if (architecture == PROCESSOR_ARCHITECTURE_AMD64 ||
        architecture == PROCESSOR_ARCHITECTURE_INTEL)
        return ProcessorType::IntelPentium;
    return ProcessorType::Other;
}

OsVersion Win32SystemInfo::osVersion() {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    // ntdll.dll is already loaded in every Windows process, so its handle is merely looked up and
    // needs no release.
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
        auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
            reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
        if (rtlGetVersion && rtlGetVersion(&info) == 0)
            return OsVersion{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber};
    }
    return {};
}

ProcessorType Win32SystemInfo::processorType() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    return processorFromSystemInfo(info.wProcessorArchitecture, info.dwProcessorType);
}

std::string Win32SystemInfo::ownFilePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (got == 0) return {};
        // A result equal to the buffer size means the path was cut off. The buffer then doubles
        // from 260 characters, up to 33280, after which the method gives up.
        if (got < path.size()) {
            path.resize(got);
            break;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
    // Converts in two passes, first for the size, then for the text. Best-fit characters are
    // forbidden because a lookalike letter would silently name another file; the substitution is
    // reported in lossy instead.
    auto toAnsi = [](const std::wstring& wide, bool& lossy) {
        BOOL usedDefault = FALSE;
        const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1,
                                              nullptr, 0, nullptr, &usedDefault);
        std::string out(bytes > 0 ? static_cast<std::size_t>(bytes) : 0, '\0');
        if (bytes > 0)
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, out.data(), bytes,
                                nullptr, &usedDefault);
        if (!out.empty()) out.pop_back();  // the NUL
        lossy = usedDefault != FALSE || bytes <= 0;
        return out;
    };
    bool lossy = false;
    std::string ansi = toAnsi(path, lossy);
    if (!lossy) return ansi;
    std::wstring shortPath(path.size() + 1, L'\0');
    const DWORD got =
        GetShortPathNameW(path.c_str(), shortPath.data(), static_cast<DWORD>(shortPath.size()));
    // On success the count leaves out the NUL, so it is below the buffer size; a count that
    // reaches it is the size needed and means nothing usable was written.
    if (got == 0 || got >= shortPath.size()) return {};
    shortPath.resize(got);
    ansi = toAnsi(shortPath, lossy);
    return lossy ? std::string() : ansi;
}

bool Win32SystemInfo::randomGuid(std::array<std::uint8_t, 16>& out) {
    GUID guid{};
    if (FAILED(CoCreateGuid(&guid))) return false;
    static_assert(sizeof guid == 16);
    std::memcpy(out.data(), &guid, 16);  // the GUID as it lies in memory
    return true;
}

std::time_t Win32SystemInfo::wallSeconds() { return std::time(nullptr); }

}  // namespace zavelle::platform::win32
