// zavelle on the Linux desktop: the GTK backend and the shell.
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "platform/gtk/DesktopBackend.h"
#include "shell/Shell.h"

int main(int argc, char** argv) {
    CLI::App app(
        "Zavelle, the bar game, in its desktop window. The toolkit's own options "
        "(such as --display=DISPLAY) are passed on to it.",
        "zavelle");
    app.allow_extras();  // the toolkit's options, taken out by the toolkit below
    std::vector<std::string> rest;
    if (const int status = zavelle::apps::parseCommandLine(app, argc, argv, &rest); status >= 0)
        return status;

    std::vector<char*> args{argv[0]};
    for (std::string& arg : rest) args.push_back(arg.data());
    args.push_back(nullptr);
    int count = static_cast<int>(args.size()) - 1;
    char** toolkitArgs = args.data();
    zavelle::platform::gtk::DesktopBackend backend;
    if (!backend.start(count, toolkitArgs)) {
        std::fputs("zavelle: no display found; run zavelle-sim to play without one\n", stderr);
        return 1;
    }
    if (count > 1)
        return zavelle::apps::refuseLeftOver(
            app, std::vector<std::string>(toolkitArgs + 1, toolkitArgs + count));
    if (backend.otherCopyBroughtToFront()) return 0;  // the one running came to the front
    zavelle::shell::Shell shell;
    return shell.run();
}
