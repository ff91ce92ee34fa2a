#pragma once
// The programs' command lines on CLI11: one way of reporting usage errors (one line naming
// the program, then the generated help, exit status 2) and of answering --help.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace zavelle::apps {

// The exit status of a usage error.
constexpr int kUsageError = 2;

// Parses argv with `app`, which gets a --version flag. Returns -1 when the program goes on;
// otherwise the exit status: 0 after --help or --version (printed on standard output),
// kUsageError after a usage error. Arguments that `app` leaves over (it allows extras so
// that they come here) go to `leftOver` in their order when it is given, and are refused as
// an unknown option or command otherwise.
int parseCommandLine(CLI::App& app, int argc, const char* const* argv,
                     std::vector<std::string>* leftOver = nullptr);

// The usage error for arguments that nobody took: one line, the help, kUsageError.
int refuseLeftOver(const CLI::App& app, const std::vector<std::string>& leftOver);

// A whole number 0..4294967295 in decimal and nothing else; false with `error` set.
bool parseCount(const std::string& text, std::uint32_t& out, std::string& error);

// An option that takes one value and stores it as a count of at least `minimum`; given
// twice, the last one holds.
CLI::Option* addCountOption(CLI::App& app, const std::string& name, std::uint32_t& out,
                            const std::string& help, const std::string& valueName = "N",
                            std::uint32_t minimum = 0);

}  // namespace zavelle::apps
