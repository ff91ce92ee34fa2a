// zavelle: the game in its desktop window.
#include <cstdio>

#include "platform/gtk/DesktopBackend.h"
#include "shell/Shell.h"

int main(int argc, char** argv) {
    zavelle::platform::gtk::DesktopBackend backend;
    if (!backend.start(argc, argv)) {
        std::fputs("zavelle: no display found; run zavelle-sim to play without one\n", stderr);
        return 1;
    }
    zavelle::shell::Shell shell;
    return shell.run();
}
