#pragma once
// The Linux desktop's services: the GTK window, dialogs and key state (with SDL2's gamepads),
// the monotonic clock, the embedded resources, the Linux services shared with the simulator
// (settings files, browser launch, libcurl loaded at run time, system facts) and SDL2 sound
// with FluidSynth music. start() fills platform::services(); the destructor puts back what
// was there.
#include <cstdint>
#include <memory>

namespace zavelle::platform::gamepad {
class PadKeys;
}

namespace zavelle::platform::gtk {

class DesktopBackend {
  public:
    DesktopBackend();
    ~DesktopBackend();
    DesktopBackend(const DesktopBackend&) = delete;
    DesktopBackend& operator=(const DesktopBackend&) = delete;

    // Opens the display (the toolkit takes its own options out of argv). False when there
    // is no display to open; nothing is installed then.
    bool start(int& argc, char**& argv);
    // After start(): true when a copy of the program runs already in this desktop session;
    // it has been asked to bring its window to the front, and this one is to end.
    bool otherCopyBroughtToFront();

    // The pads' keys (for a listener); null before start().
    gamepad::PadKeys* pads();

    // For measurements: pictures painted into the window so far, and a round trip to the
    // display server, so that everything sent has been drawn.
    std::uint64_t paintCount() const;
    void sync();

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace zavelle::platform::gtk
