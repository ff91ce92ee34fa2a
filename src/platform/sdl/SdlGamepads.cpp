#include "platform/sdl/SdlGamepads.h"

#include <SDL.h>

#include <string>

namespace zavelle::platform::sdl {

namespace {

using gamepad::PadAxis;
using gamepad::PadButton;

bool padButton(Uint8 button, PadButton& out) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: out = PadButton::A; return true;
        case SDL_CONTROLLER_BUTTON_BACK: out = PadButton::Back; return true;
        case SDL_CONTROLLER_BUTTON_START: out = PadButton::Start; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: out = PadButton::DpadUp; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: out = PadButton::DpadDown; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: out = PadButton::DpadLeft; return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: out = PadButton::DpadRight; return true;
        default: return false;
    }
}

}  // namespace

SdlGamepads::SdlGamepads(gamepad::PadKeys& pads) : pads_(pads) {
    // Pads are read only while the window is in front (the mapping sees to that); SDL has no
    // window of ours to judge by, so it must deliver their events in any case.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    subsystem_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // The pads present now arrive as SDL_CONTROLLERDEVICEADDED events at the first pump.
}

SdlGamepads::~SdlGamepads() {
    if (!subsystem_) return;
    for (auto& [instance, controller] : open_)
        SDL_GameControllerClose(static_cast<SDL_GameController*>(controller));
    open_.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void SdlGamepads::open(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;  // not in the database: no mapping
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    const int instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (open_.count(instance)) {
        SDL_GameControllerClose(controller);  // told twice: it is open already
        return;
    }
    open_[instance] = controller;
    const char* name = SDL_GameControllerName(controller);
    pads_.addPad(instance, name ? name : "");
}

void SdlGamepads::close(int instance) {
    auto it = open_.find(instance);
    if (it == open_.end()) return;
    SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
    open_.erase(it);
    pads_.removePad(instance);
}

void SdlGamepads::pump() {
    if (!subsystem_) return;
    SDL_Event event;
    // Nothing else of the program reads SDL's event queue: every event is taken from it.
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_CONTROLLERDEVICEADDED:
                open(event.cdevice.which);
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                close(event.cdevice.which);
                break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                PadButton button;
                if (open_.count(event.cbutton.which) && padButton(event.cbutton.button, button))
                    pads_.button(event.cbutton.which, button,
                                 event.type == SDL_CONTROLLERBUTTONDOWN);
                break;
            }
            case SDL_CONTROLLERAXISMOTION:
                if (!open_.count(event.caxis.which)) break;
                if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                    pads_.axis(event.caxis.which, PadAxis::LeftX, event.caxis.value);
                else if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                    pads_.axis(event.caxis.which, PadAxis::LeftY, event.caxis.value);
                break;
            default:
                break;
        }
    }
}

}  // namespace zavelle::platform::sdl
