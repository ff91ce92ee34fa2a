// zavelle-pad-driver: the desktop program as it is, and a virtual gamepad of SDL's (the game
// controller kind) that lines on standard input move, for the end-to-end tests:
//   plug | unplug | button a|back|start|dpup|dpdown|dpleft|dpright 0|1 | axis leftx|lefty N
// Each key a pad makes is printed as "key CONTROL VK down|up MS pad NAME", MS the time from
// the input line that caused it to the pass that saw it.
#include <SDL.h>
#include <glib-unix.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "platform/gamepad/PadKeys.h"
#include "platform/gtk/DesktopBackend.h"
#include "shell/Shell.h"

namespace {

using Clock = std::chrono::steady_clock;

// One pad at most: joystick is null while it is unplugged. The listener reads lastInput to time a
// key, and pending holds input bytes that don't yet make a whole line.
struct VirtualPad {
    SDL_Joystick* joystick = nullptr;
    Clock::time_point lastInput = Clock::now();
    std::string pending;

    // Plugging twice is harmless: the second call finds the open handle and reports success.
    bool plug() {
        if (joystick) return true;
        SDL_VirtualJoystickDesc desc;
        // Fields not set below, the callbacks among them, must be zero rather than stack garbage,
        // since SDL reads the whole struct.
        std::memset(&desc, 0, sizeof desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // With the full count of axes and buttons, the SDL controller constants used in command()
        // are valid indexes on this pad.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Virtual test pad";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return false;
        joystick = SDL_JoystickOpen(index);
        return joystick != nullptr;
    }

    void unplug() {
        if (!joystick) return;
        // The id has to be read before the close ends the handle. Detaching wants a device index,
        // which can shift as devices come and go, so the loop looks it up again by this id.
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

    static int buttonOf(const std::string& name) {
        static const std::pair<const char*, int> buttons[] = {
            {"a", SDL_CONTROLLER_BUTTON_A},
            {"back", SDL_CONTROLLER_BUTTON_BACK},
            {"start", SDL_CONTROLLER_BUTTON_START},
            {"dpup", SDL_CONTROLLER_BUTTON_DPAD_UP},
            {"dpdown", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
            {"dpleft", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
            {"dpright", SDL_CONTROLLER_BUTTON_DPAD_RIGHT}};
        for (const auto& [text, button] : buttons)
            if (name == text) return button;
        // Zero can't mean unknown here, because SDL_CONTROLLER_BUTTON_A is 0.
        return -1;
    }

    void command(const std::string& line) {
        std::istringstream in(line);
        // Fields a line lacks stay empty or zero: "plug" gives just a verb, "button a 1" fills all
        // three.
        std::string verb, name;
        long value = 0;
        in >> verb >> name >> value;
        // Stamped before the verb acts, so the printed time includes SDL's handling of the change.
        lastInput = Clock::now();
        bool ok = true;
        if (verb == "plug") {
            ok = plug();
        } else if (verb == "unplug") {
            unplug();
        } else if (verb == "button" && joystick && buttonOf(name) >= 0) {
            ok = SDL_JoystickSetVirtualButton(joystick, buttonOf(name), value ? 1 : 0) == 0;
        } else if (verb == "axis" && joystick && (name == "leftx" || name == "lefty")) {
            // The value goes to SDL with its sign unchanged, and SDL's Y axis grows downward.
            ok = SDL_JoystickSetVirtualAxis(
                     joystick, name == "leftx" ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_LEFTY,
                     static_cast<Sint16>(value)) == 0;
        } else {
            ok = false;
        }
        std::printf("%s %s\n", ok ? "done" : "failed", line.c_str());
        if (!ok) std::printf("error %s\n", SDL_GetError());
        // Stdout into a pipe is block buffered; without the flush a test waiting for this reply
        // would hang.
        std::fflush(stdout);
    }
};

gboolean onInput(gint fd, GIOCondition condition, gpointer data) {
    auto* pad = static_cast<VirtualPad*>(data);
    char buffer[256];
    // Data is read even when a hangup is signalled with it, so last lines still run. A hangup
    // alone, end of file or a read error ends the watch.
    const ssize_t got = (condition & G_IO_IN) ? read(fd, buffer, sizeof buffer) : 0;
    if (got <= 0) return G_SOURCE_REMOVE;  // the test is gone: the pad stays as it is
    pad->pending.append(buffer, static_cast<std::size_t>(got));
    // A read may stop mid-line: "plug\nbut" runs plug and keeps "but" until its rest arrives.
    for (std::size_t end; (end = pad->pending.find('\n')) != std::string::npos;) {
        pad->command(pad->pending.substr(0, end));
        pad->pending.erase(0, end + 1);
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
    zavelle::platform::gtk::DesktopBackend backend;
    if (!backend.start(argc, argv)) {
        std::fputs("zavelle-pad-driver: no display\n", stderr);
        return 1;
    }
    VirtualPad pad;
    // Both this listener and the input watch refer to pad on main's stack, so it must outlive the
    // run of the shell.
    backend.pads()->setListener([&pad](const zavelle::platform::gamepad::PadKeyEvent& e) {
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - pad.lastInput).count();
        std::printf("key %s %d %s %.2f pad %s\n", e.control, e.virtualKey, e.down ? "down" : "up",
                    ms, e.padName.c_str());
        std::fflush(stdout);
    });
    // The watch sits on GLib's default main context, so commands are taken in only while that loop
    // turns.
    g_unix_fd_add(0, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), onInput, &pad);
    zavelle::shell::Shell shell;
    return shell.run();
}
