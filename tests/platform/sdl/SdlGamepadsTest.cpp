// SDL's pads through its virtual joysticks: a game controller plugged in, pressed and pulled
// out while the game runs; a joystick that is no game controller is left alone.
#include "platform/sdl/SdlGamepads.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace zavelle::platform::sdl {
namespace {

// Adds a virtual joystick and gives back its device index, which is what SDL_JoystickOpen takes. A
// failure gives -1, so the open that follows yields null and the caller's assertion reports it.
int attach(SDL_JoystickType type, const char* name) {
    SDL_VirtualJoystickDesc desc;
    // Zeroed first so that the fields not set below, the callbacks among them, stay null.
    std::memset(&desc, 0, sizeof desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = static_cast<Uint16>(type);
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = name;
    return SDL_JoystickAttachVirtualEx(&desc);
}

// A device index shifts when another device goes, so the joystick is found again by its instance
// id, read while it is still open.
void detach(SDL_Joystick* joystick) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
}

TEST(SdlGamepadsTest, APadPluggedInMidGameMakesKeysAndPulledOutMidPourLetsGo) {
    // Declared before the gamepads that use it, so it outlives them.
    gamepad::PadKeys pads;
    std::vector<std::string> log;
    pads.setListener([&](const gamepad::PadKeyEvent& e) {
        log.push_back(e.padName + " " + e.control + (e.down ? " down" : " up"));
    });
    SdlGamepads gamepads(pads);
    ASSERT_TRUE(gamepads.available()) << SDL_GetError();
    // Pads really connected to the machine are counted here, and the later counts are compared
    // with this one.
    gamepads.pump();
    const int before = gamepads.openCount();

    SDL_Joystick* stick = SDL_JoystickOpen(attach(SDL_JOYSTICK_TYPE_ARCADE_STICK, "Not a pad"));
    SDL_Joystick* pad = SDL_JoystickOpen(attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, "Test pad"));
    ASSERT_TRUE(stick && pad) << SDL_GetError();
    gamepads.pump();
    EXPECT_EQ(gamepads.openCount(), before + 1) << "the game controller only";

    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    // 3000 of 32767 is about nine percent of the way, too little to count as a push to the right.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 3000);  // drift: nothing
    SDL_JoystickSetVirtualButton(stick, 0, 1);
    gamepads.pump();
    EXPECT_TRUE(pads.query(platform::kKeySpace));
    EXPECT_FALSE(pads.query(platform::kKeyRight));
    // SDL's vertical axis is negative upwards, so this is the stick pushed fully up.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_BACK, 1);
    gamepads.pump();
    EXPECT_TRUE(pads.isDown(platform::kKeyUp));
    EXPECT_TRUE(pads.isDown(platform::kKeyF1));

    detach(pad);
    gamepads.pump();
    EXPECT_EQ(gamepads.openCount(), before);
    for (int key : {platform::kKeySpace, platform::kKeyUp, platform::kKeyF1})
        EXPECT_FALSE(pads.isDown(key)) << key;
    // (SDL may report the releases itself before the pad goes, in an order of its own.)
    std::sort(log.begin() + 3, log.end());
    // The first three stand in order of arrival, the last three sorted as text: "a", "back",
    // "lefty-". The arcade stick's button leaves no entry.
    EXPECT_EQ(log, (std::vector<std::string>{"Test pad a down", "Test pad lefty- down",
                                             "Test pad back down", "Test pad a up",
                                             "Test pad back up", "Test pad lefty- up"}));
    detach(stick);
}

}  // namespace
}  // namespace zavelle::platform::sdl
