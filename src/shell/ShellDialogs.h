#pragma once
// The modal dialogs and outside actions the shell schedules. Each dialog calls `finished`
// once it has closed: before returning where the dialog system runs a modal loop (the
// desktop), later where a host drives the loop (DialogSystem::openModal); at once when
// there is no dialog system. The shell re-synchronises the game clock then.
#include <functional>

namespace zavelle::shell {

class Shell;

// At start-up: the score registration record (machine identity, best-score storage).
void prepareRegistration(Shell& shell);
// Dialog 135: register the new best score? "[yes]" sets registrationRequested.
void runRegisterQuestion(Shell& shell, std::function<void()> finished);
// Dialog 131: the score registration.
void runRegistration(Shell& shell, std::function<void()> finished);
// Dialog 129: information texts (infoHeading, infoBody).
void runInformation(Shell& shell, std::function<void()> finished);
// Register score with no best score of this run: a box says so.
void tellNoBestScore(Shell& shell);
// Dialog 380: send the game to a friend.
void runSendGame(Shell& shell, std::function<void()> finished);
// A page of the maker's redirect server for one button ("ovuno", "zavelle", "tevelo").
void openRedirectPage(Shell& shell, const char* button);

}  // namespace zavelle::shell
