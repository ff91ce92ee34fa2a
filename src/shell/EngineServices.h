#pragma once
// The aggregate of engine services the window and the game are built with: the back
// buffer every node draws into, the sound device, the text table with the relabelling of
// menu and panel, and the two input devices.
#include "audio/SoundDevice.h"
#include "engine/Image.h"
#include "text/TextTable.h"
#include "ui/KeyboardInput.h"
#include "ui/MouseInput.h"
#include "ui/Relabeller.h"

namespace zavelle::shell {

class EngineServices {
  public:
    // Builds the members in order, then runs the sound device's start-up check.
    EngineServices();
    virtual ~EngineServices();
    EngineServices(const EngineServices&) = delete;
    EngineServices& operator=(const EngineServices&) = delete;

    engine::Image surface;
    audio::SoundDevice soundDevice;
    text::TextTable textTable;
    ui::Relabeller labels{textTable};  // the menu and the panel in the language in force
    ui::KeyboardInput keyboard;
    ui::MouseInput mouse;
};

}  // namespace zavelle::shell
