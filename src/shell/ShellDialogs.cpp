// The dialogs and outside actions the shell schedules. The dialogs themselves belong to
// the online and desktop parts; until a backend provides them these do nothing, which is
// what a "[no]" or a cancelled dialog does.
#include "shell/ShellDialogs.h"

#include "platform/MessageDialogs.h"
#include "platform/Services.h"
#include "shell/Shell.h"

namespace zavelle {

void prepareRegistration(Shell&) {}
void runRegisterQuestion(Shell& shell) {
    if (platform::DialogSystem* dialogs = platform::services().dialogs)
        runRegisterQueryDialog(*dialogs, shell.window(), shell.engine().textTable, shell.state());
}
void runRegistration(Shell&) {}
void runInformation(Shell& shell) {
    if (platform::DialogSystem* dialogs = platform::services().dialogs)
        runInfoDialog(*dialogs, shell.window(), shell.engine().textTable, shell.state());
}
void runSendGame(Shell&) {}
void openRedirectPage(Shell&, const char*) {}

}  // namespace zavelle
