// zavelle-pad-driver.exe: the Windows desktop program as it is, with a stand-in for
// XInputGetState: one pad (user 1) that the lines of a command file move, for the end-to-end
// tests. The file (ZAVELLE_PAD_COMMANDS) is read as it grows, a line each poll:
//   plug | unplug | button a|back|start|dpup|dpdown|dpleft|dpright 0|1 | axis leftx|lefty N
// (N as XInput reports it: Y grows upward).
#include <windows.h>
#include <xinput.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>

#include "platform/win32/WindowsBackend.h"
#include "shell/Shell.h"

namespace {

std::mutex padMutex;
std::string commandsPath;
long commandsRead = 0;
bool connected = false;
XINPUT_STATE pad{};

WORD buttonOf(const std::string& name) {
    static const std::pair<const char*, WORD> buttons[] = {
        {"a", XINPUT_GAMEPAD_A},           {"back", XINPUT_GAMEPAD_BACK},
        {"start", XINPUT_GAMEPAD_START},   {"dpup", XINPUT_GAMEPAD_DPAD_UP},
        {"dpdown", XINPUT_GAMEPAD_DPAD_DOWN}, {"dpleft", XINPUT_GAMEPAD_DPAD_LEFT},
        {"dpright", XINPUT_GAMEPAD_DPAD_RIGHT}};
    for (const auto& [text, bit] : buttons)
        if (name == text) return bit;
    return 0;
}

void apply(const std::string& line) {
    std::istringstream in(line);
    std::string verb, name;
    long value = 0;
    in >> verb >> name >> value;
    if (verb == "plug") {
        connected = true;
        pad = XINPUT_STATE{};
    } else if (verb == "unplug") {
        connected = false;
    } else if (verb == "button") {
        const WORD bit = buttonOf(name);
        pad.Gamepad.wButtons = value ? (pad.Gamepad.wButtons | bit) : (pad.Gamepad.wButtons & ~bit);
    } else if (verb == "axis") {
        (name == "leftx" ? pad.Gamepad.sThumbLX : pad.Gamepad.sThumbLY) = static_cast<SHORT>(value);
    }
    ++pad.dwPacketNumber;
}

// Takes in the lines written since the last call.
void readCommands() {
    std::FILE* file = std::fopen(commandsPath.c_str(), "rb");
    if (!file) return;
    std::fseek(file, commandsRead, SEEK_SET);
    std::string text;
    char buffer[512];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, got);
    std::fclose(file);
    // One line a read: a press and its release written together are two states in turn.
    if (const std::size_t end = text.find('\n'); end != std::string::npos) {
        apply(text.substr(0, end));
        commandsRead += static_cast<long>(end + 1);
    }
}

DWORD WINAPI stubGetState(DWORD user, XINPUT_STATE* state) {
    std::lock_guard lock(padMutex);
    if (user == 0) readCommands();
    if (user != 1 || !connected) return ERROR_DEVICE_NOT_CONNECTED;
    *state = pad;
    return ERROR_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* path = std::getenv("ZAVELLE_PAD_COMMANDS")) commandsPath = path;
    zavelle::platform::win32::WindowsBackend backend;
    std::string error;
    if (!backend.start(argc, argv, error, stubGetState)) {
        std::fprintf(stderr, "zavelle-pad-driver: %s\n", error.c_str());
        return 2;
    }
    zavelle::shell::Shell shell;
    return shell.run();
}
