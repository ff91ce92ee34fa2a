/*
 * Wraps a CLI11 parse so that a program gets either -1, meaning carry on, or an exit status to
 * return at once. parseCommandLine sets up the app, parses, and turns CLI11's exceptions into
 * printed help, a version line or a usage error on standard error. Arguments left unparsed go back
 * to the caller or on to refuseLeftOver, which words them by their shape. Count options declared
 * with addCountOption are checked during that same parse, so a bad number ends as a usage error
 * too.
 */
#include "CommandLine.h"

#include <charconv>
#include <iostream>

#include "Version.h"

namespace zavelle::apps {

namespace {

// CLI11 words a missing value as "NAME: 1 required TYPE missing"; said here as
// "NAME needs a value (TYPE)" when NAME is one of the options.
std::string describe(const CLI::App& app, const CLI::ParseError& e) {
    const std::string what = e.what();
    const std::size_t colon = what.find(": ");
    const std::string suffix = " missing";
    if (e.get_name() == "ArgumentMismatch" && colon != std::string::npos &&
        what.size() > suffix.size() &&
        what.compare(what.size() - suffix.size(), suffix.size(), suffix) == 0) {
        const std::string name = what.substr(0, colon);
        // The option belongs to the subcommand that was typed, so the search goes down to the
        // innermost parsed one; the top-level app need not know the name.
        const CLI::App* where = &app;
        while (!where->get_subcommands().empty()) where = where->get_subcommands().front();
        if (const CLI::Option* option = where->get_option_no_throw(name))
            return name + " needs a value (" + option->get_type_name() + ")";
    }
    return what;
}

int usageError(const CLI::App& app, const std::string& message) {
    std::cerr << app.get_name() << ": " << message << "\n" << app.help();
    return kUsageError;
}

// Options start with '-' on every system: CLI11 would also take "/name" for an option on
// Windows, and so a file's absolute path for an unknown option.
void dashOptionsOnly(CLI::App& app) {
    app.allow_windows_style_options(false);
    // The empty filter lists the declared subcommands; without an argument CLI11 gives the parsed
    // ones, and nothing is parsed yet.
    for (CLI::App* sub : app.get_subcommands({})) dashOptionsOnly(*sub);
}

}  // namespace

int parseCommandLine(CLI::App& app, int argc, const char* const* argv,
                     std::vector<std::string>* leftOver) {
    dashOptionsOnly(app);
    if (!app.get_version_ptr())
        app.set_version_flag("--version", versionLine(app.get_name()), "print the version and exit");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion&) {
        return printVersion(app.get_name());
    } catch (const CLI::ParseError& e) {
        return usageError(app, describe(app, e));
    }
    std::vector<std::string> left = app.remaining();
    if (leftOver) {
        *leftOver = std::move(left);
        return -1;
    }
    return left.empty() ? -1 : refuseLeftOver(app, left);
}

int refuseLeftOver(const CLI::App& app, const std::vector<std::string>& leftOver) {
    std::string first = leftOver.empty() ? std::string() : leftOver.front();
    // An unknown "--size=9" is reported as '--size'; without '=' find gives npos and the whole
    // text stays.
    if (first.rfind("--", 0) == 0) first = first.substr(0, first.find('='));
    if (first.size() > 1 && first.front() == '-')
        return usageError(app, "unknown option '" + first + "'");
    if (!app.get_subcommands({}).empty()) return usageError(app, "unknown command '" + first + "'");
    return usageError(app, "unexpected argument '" + first + "'");
}

bool parseCount(const std::string& text, std::uint32_t& out, std::string& error) {
    const char* end = text.data() + text.size();
    // from_chars takes no plus sign, space or prefix. "12a" stops at 'a' after storing 12, so out
    // may change although the answer is false; 4294967296 sets ec and leaves out alone.
    auto [stop, ec] = std::from_chars(text.data(), end, out);
    if (text.empty() || ec != std::errc() || stop != end) {
        error = "not a whole number: '" + text + "'";
        return false;
    }
    return true;
}

CLI::Option* addCountOption(CLI::App& app, const std::string& name, std::uint32_t& out,
                            const std::string& help, const std::string& valueName,
                            std::uint32_t minimum) {
    return app
        .add_option_function<std::string>(
            name,
            [&out, name, minimum](const std::string& value) {
                std::string error;
                // Parsed into a local so that out keeps its old value unless both checks pass. The
                // lambda holds out by reference, so it must outlive the parse.
                std::uint32_t count = 0;
                if (!parseCount(value, count, error)) throw CLI::ValidationError(name, error);
                if (count < minimum)
                    throw CLI::ValidationError(
                        name, name + " must be at least " + std::to_string(minimum));
                out = count;
            },
            help)
        ->type_name(valueName)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

}  // namespace zavelle::apps
