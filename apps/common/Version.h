#pragma once
// What every program answers to --version.
#include <string>

namespace zavelle::apps {

// "PROGRAM VERSION", and " (commit HASH)" when built from a checkout.
std::string versionLine(const std::string& program);

// Prints versionLine on standard output (on Windows, in a message box when the program has
// no standard output) and returns exit status 0.
int printVersion(const std::string& program);

}  // namespace zavelle::apps
