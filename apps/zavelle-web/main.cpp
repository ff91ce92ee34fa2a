// zavelle-web: the game in a browser page. The page calls zw_frame once an animation frame;
// each call runs the passes due on the page's time (one a 40 ms, at most two in one frame,
// as the desktop catches up at most a frame) on a clock that follows the passes, so the
// game plays as the simulator does for the same keys at the same passes.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "online/OnlineSettings.h"
#include "platform/web/WebBackend.h"
#include "shell/Shell.h"

using namespace zavelle;

namespace {

constexpr double kPassMs = 40;
constexpr int kMaxPassesPerFrame = 2;

struct Program {
    explicit Program(std::uint32_t seed) : backend(seed) {}
    platform::web::WebBackend backend;
    shell::Shell shell;
    double lastMs = -1;
    double owedMs = 0;
    std::uint32_t passes = 0;
    bool closed = false;
    bool hidden = false;
};
Program* program = nullptr;

// HOST:PORT of the page's address (the port even where it is the scheme's own).
EM_JS(char*, pageHost, (), {
    var port = location.port || (location.protocol === "https:" ? "443" : "80");
    var text = location.hostname + ":" + port;
    var n = lengthBytesUTF8(text) + 1;
    var p = _malloc(n);
    stringToUTF8(text, p, n);
    return p;
});

// One pass on the pass clock: the waits it would sleep are added to the clock. False when
// no pass could run now (a dialog is open, ENTER is still held at start-up, or the end).
bool runPass(Program& p) {
    for (int guard = 0; guard < 64; ++guard) {
        switch (p.shell.step()) {
            case shell::Shell::StepResult::Ran:
                p.backend.audio.renderPass();
                p.backend.keys.endPass();
                ++p.passes;
                return true;
            case shell::Shell::StepResult::Closed:
                p.shell.shutDown();
                p.closed = true;
                return false;
            case shell::Shell::StepResult::Waiting:
                if (p.shell.dialogOpen()) return false;
                if (!p.shell.started()) {
                    // A key let go already is let go here: no pass will come to do it.
                    p.backend.keys.endPass();
                    if (p.backend.keys.held(platform::kKeyReturn)) return false;
                    break;  // the start-up's next step
                }
                p.backend.clock.advance(p.shell.msUntilDue());
                break;
        }
    }
    return false;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void zw_frame(double pageMs) {
    if (!program || program->closed) return;
    Program& p = *program;
    if (p.lastMs < 0) p.lastMs = pageMs - kPassMs;
    p.owedMs += pageMs - p.lastMs;
    p.lastMs = pageMs;
    if (p.owedMs > kPassMs * kMaxPassesPerFrame) p.owedMs = kPassMs * kMaxPassesPerFrame;
    while (p.owedMs >= kPassMs && !p.closed && !p.shell.dialogOpen()) {
        p.owedMs -= kPassMs;
        if (!runPass(p)) break;
    }
    if (p.shell.dialogOpen()) p.owedMs = 0;  // the game stands still behind a dialog
}

EMSCRIPTEN_KEEPALIVE void zw_key(int virtualKey, int down) {
    if (program) program->backend.keys.set(virtualKey, down != 0);
}

// A pad's button (platform::gamepad::PadButton's order), its left stick's axis (0 x, 1 y;
// -32768..32767, positive right and down), a pad gone: the page reads the Gamepad API.
EMSCRIPTEN_KEEPALIVE void zw_pad_button(int pad, int button, int down) {
    if (program && button >= 0 && button <= static_cast<int>(platform::gamepad::PadButton::DpadRight))
        program->backend.pads.button(pad, static_cast<platform::gamepad::PadButton>(button), down != 0);
}

EMSCRIPTEN_KEEPALIVE void zw_pad_axis(int pad, int axis, int value) {
    if (program && (axis == 0 || axis == 1))
        program->backend.pads.axis(pad, axis == 0 ? platform::gamepad::PadAxis::LeftX
                                                  : platform::gamepad::PadAxis::LeftY, value);
}

EMSCRIPTEN_KEEPALIVE void zw_pad_gone(int pad) {
    if (program) program->backend.pads.removePad(pad);
}

EMSCRIPTEN_KEEPALIVE void zw_command(int menuId, int button) {
    if (program) program->backend.window.postCommand(menuId, button);
}

// A hidden tab is a minimized window; back in view, it is restored.
EMSCRIPTEN_KEEPALIVE void zw_hidden(int hidden) {
    if (!program || program->hidden == (hidden != 0)) return;
    program->hidden = hidden != 0;
    program->backend.window.postMinimize(program->hidden);
    program->backend.keys.inFront = !program->hidden;
}

// F11, or the browser left full screen by itself (Escape): the window's full-screen switch.
EMSCRIPTEN_KEEPALIVE void zw_maximize() {
    if (program) program->backend.window.postMaximize();
}

EMSCRIPTEN_KEEPALIVE void zw_dialog_command(int controlId) {
    if (program) program->backend.dialogs.command(controlId);
}

// The page goes away: the program ends as when its window is closed (the play time is
// written back), at once, since no pass comes after.
EMSCRIPTEN_KEEPALIVE void zw_close() {
    if (!program || program->closed) return;
    program->closed = true;
    program->shell.shutDown();
}

// Starts the program with the page's seed; once. The server that served the page is the
// game's score, web and redirect server: the page reaches no other without its consent.
EMSCRIPTEN_KEEPALIVE void zw_start(std::uint32_t seed) {
    if (program) return;
    program = new Program(seed);  // lives as long as the page
    char* host = pageHost();
    for (const char* name : {"scoreServer", "webServer", "redirectServer"}) {
        std::string error;
        if (host && *host && !online::setOnlineOverride(name, host, &error))
            std::fprintf(stderr, "zavelle-web: %s: %s\n", name, error.c_str());
    }
    std::free(host);
}

EMSCRIPTEN_KEEPALIVE std::uint32_t zw_passes() { return program ? program->passes : 0; }

}  // extern "C"

int main() { return 0; }
