/*
 * Hands out one ShellState, built on the first call and separate from the one a Shell holds.
 */
#include "shell/ShellState.h"

namespace zavelle::shell {

ShellState& shellState() {
    static ShellState state;
    return state;
}

}  // namespace zavelle::shell
