#include "Version.h"

#include <cstdio>

#include "zavelle_version.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zavelle::apps {

std::string versionLine(const std::string& program) {
    std::string line = program + " " + ZAVELLE_VERSION;
    const std::string commit = ZAVELLE_COMMIT;
    if (!commit.empty()) line += " (commit " + commit + ")";
    return line;
}

int printVersion(const std::string& program) {
    const std::string line = versionLine(program);
#ifdef _WIN32
    // A windowed program started from Explorer or a console has no standard output unless
    // it was redirected.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        MessageBoxA(nullptr, line.c_str(), program.c_str(), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
#endif
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace zavelle::apps
