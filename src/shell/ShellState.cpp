#include "shell/ShellState.h"

namespace zavelle {

ShellState& shellState() {
    static ShellState state;
    return state;
}

}  // namespace zavelle
