#pragma once
// The modal dialogs and outside actions the shell schedules. Each returns after the dialog
// has closed; the shell re-synchronises the game clock afterwards.
namespace zavelle::shell {

class Shell;

// At start-up: the score registration record (machine identity, best-score storage).
void prepareRegistration(Shell& shell);
// Dialog 135: register the new best score? "[yes]" sets registrationRequested.
void runRegisterQuestion(Shell& shell);
// Dialog 131: the score registration.
void runRegistration(Shell& shell);
// Dialog 129: information texts (infoHeading, infoBody).
void runInformation(Shell& shell);
// Dialog 380: send the game to a friend.
void runSendGame(Shell& shell);
// A page of the maker's redirect server for one button ("ovuno", "zavelle", "tevelo").
void openRedirectPage(Shell& shell, const char* button);

}  // namespace zavelle::shell
