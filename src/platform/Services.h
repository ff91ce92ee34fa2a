#pragma once
// The seam between the portable core and a platform backend. A backend fills in the
// services it provides before the core runs; the core reaches them only through here.
#include <cstdint>

namespace zavelle::platform {

class Clock;
class KeyState;
class Resources;
class WindowSystem;     // main window: create, pump, present, menu, child buttons
class DialogSystem;     // modal dialogs from templates, message boxes
class SettingsBackend;  // registry-like store of keys with typed values
class InternetLibrary;  // HTTP library loaded at run time by name
class BrowserLauncher;  // open a URL with the system's handler
class SystemInfo;       // OS version, processor, own file, fresh GUID
class AudioOutput;      // the sound device the core's mixer plays through
class MidiSynth;        // a synthesiser the core's MIDI scheduler plays into the mix
class MidiStreamSystem;  // a MIDI stream of the system's own, instead of the synthesiser

struct Services {
    Clock* clock = nullptr;
    KeyState* keys = nullptr;
    Resources* resources = nullptr;
    WindowSystem* windows = nullptr;
    DialogSystem* dialogs = nullptr;
    SettingsBackend* settings = nullptr;
    // The sound devices; the core composes its mixer and music on them (audio::AudioStack).
    AudioOutput* audioOutput = nullptr;
    MidiSynth* synth = nullptr;
    MidiStreamSystem* midiStream = nullptr;
    InternetLibrary* internet = nullptr;
    BrowserLauncher* browser = nullptr;
    SystemInfo* system = nullptr;
};

// The process-wide services of the running backend.
Services& services();

// Keeps the services in force and puts them back when it goes out of scope, so that a test,
// the simulator or a backend can fill in its own for a while. Guards nest.
class ServicesScope {
  public:
    ServicesScope() : saved_(services()) {}
    ~ServicesScope() { services() = saved_; }
    ServicesScope(const ServicesScope&) = delete;
    ServicesScope& operator=(const ServicesScope&) = delete;

    // The services in force (the same as services()).
    Services& operator*() const { return services(); }
    Services* operator->() const { return &services(); }

  private:
    Services saved_;
};

// Shorthands for the clock, used all over the core.
std::uint32_t timeGetTime();
void sleepMs(std::uint32_t ms);

}  // namespace zavelle::platform
