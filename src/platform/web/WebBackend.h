#pragma once
// The browser's services: a clock that follows the passes, the keys the page reports, the
// picture on a canvas with the menu and buttons as HTML, dialogs as HTML dialogs, settings
// in localStorage, the effects through WebAudio, the registration through fetch, links in
// a new tab. The page drives the passes (frame()); nothing here blocks the page, except a
// message box inside a dialog, whose answer the dialog's code needs before it goes on: that
// call is suspended (Asyncify) while the page goes on.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/AudioOutput.h"
#include "platform/BrowserLauncher.h"
#include "platform/Clock.h"
#include "platform/DialogSystem.h"
#include "platform/InternetLibrary.h"
#include "platform/KeyState.h"
#include "platform/MidiSynth.h"
#include "platform/Services.h"
#include "platform/SettingsBackend.h"
#include "platform/SystemInfo.h"
#include "platform/WindowSystem.h"
#include "platform/embedded/EmbeddedResources.h"
#include "platform/gamepad/PadKeys.h"
#include "platform/MenuTemplate.h"

namespace zavelle::platform::web {

// Moves only when the program waits: the rules see the passes' time, not the page's.
class PassClock : public Clock {
  public:
    // The start is the game's seed (it seeds the rules' random numbers, as the simulator's
    // --seed does): the page chooses one at random.
    explicit PassClock(std::uint32_t startMs = 0) : now_(startMs) {}
    std::uint32_t now() override { return now_; }
    void sleep(std::uint32_t ms) override { now_ += ms == 0 ? 1 : ms; }
    std::uint32_t minTimerPeriod() override { return 1; }
    void beginTimerPeriod(std::uint32_t) override {}
    void advance(std::uint32_t ms) { now_ += ms; }

  private:
    std::uint32_t now_;
};

class PageKeys : public KeyState {
  public:
    bool query(int virtualKey) override;
    bool mainWindowInFront() override { return inFront; }
    // A key let go before any pass saw it down stays down for the next pass, as a tap.
    void set(int virtualKey, bool down);
    void endPass();  // after each pass: the taps are let go
    bool held(int virtualKey) const { return virtualKey >= 0 && virtualKey < 256 && down_[virtualKey]; }
    bool inFront = true;

  private:
    std::array<bool, 256> down_{};
    std::array<bool, 256> pressed_{};
    std::array<bool, 256> tapped_{};  // down since the last pass: let go after the next
    std::array<bool, 256> releaseAfterPass_{};
};

// The canvas, the HTML menu and the HTML buttons.
class PageWindow : public WindowSystem {
  public:
    bool create(const WindowSpec& spec, WindowListener* listener) override;
    bool exists() const override { return created_ && !closed_; }
    void pump() override;
    void clientSize(int& width, int& height) const override;
    void present(const std::uint8_t* pixels, int width, int height, int stride,
                 const ColourTable& colours, const PicturePlacement& placement) override;
    bool setFullScreen(bool on) override;
    bool isActive() const override { return true; }
    void showMenu(const Menu& menu) override;
    void updateMenuItem(const MenuItem& item) override;
    ButtonHandle createButton(const std::string& text, int x, int y, int width, int height,
                              bool multiline) override;
    void setButtonText(ButtonHandle button, const std::string& text) override;
    void moveButton(ButtonHandle, int, int, int, int) override {}

    // From the page, delivered at the next pump.
    void postCommand(int menuId, int button) { events_.push_back({0, menuId, button}); }
    void postMinimize(bool hidden) { events_.push_back({hidden ? 1 : 2, 0, 0}); }
    void postClose() { events_.push_back({3, 0, 0}); }
    void postMaximize() { events_.push_back({4, 0, 0}); }  // F11, or full screen left

  private:
    struct Event {
        int kind, a, b;
    };
    WindowListener* listener_ = nullptr;
    WindowSpec spec_;
    bool created_ = false;
    bool closed_ = false;
    Menu menu_;
    bool hasMenu_ = false;
    std::vector<std::uint32_t> rgba_;
    std::deque<Event> events_;
    int buttons_ = 0;
};

class PageDialogs : public DialogSystem {
  public:
    PageDialogs();
    ~PageDialogs() override;
    int runModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                 WindowHandle owner) override;
    void openModal(const DialogTemplate& dialogTemplate, DialogController& controller,
                   WindowHandle owner, DialogFinished finished) override;
    MessageAnswer messageBox(WindowHandle owner, const std::string& text,
                             const std::string& caption, MessageButtons buttons) override;
    // From the page: a button of the open dialog was pressed (Escape: kIdCancel).
    void command(int controlId);
    bool open() const { return open_ != nullptr; }

  private:
    struct Open;
    std::unique_ptr<Open> open_;
};

// Key paths in localStorage, one item a key.
class StorageSettings : public SettingsBackend {
  public:
    std::unique_ptr<SettingsKey> openKey(std::string_view path) override;
};

// The effects: the mixer's sound rendered a pass at a time and queued in WebAudio.
class PageAudio : public AudioOutput {
  public:
    bool open(AudioRenderer& renderer, std::uint32_t sampleRate) override;
    void close() override { renderer_ = nullptr; }
    void renderPass();

  private:
    AudioRenderer* renderer_ = nullptr;
    std::vector<std::int16_t> buffer_;
    std::uint32_t rate_ = 0;
    std::uint32_t remainder_ = 0;
};

// The music: the page plays the piece rendered at build time, looped; the core's MIDI
// scheduler only tells when (its first note after a stop starts it, a stop ends it). It adds
// nothing to the mix.
class PageMusicSynth : public MidiSynth {
  public:
    bool start() override { return true; }
    void shortMessage(std::uint32_t message) override;
    void allNotesOff() override;
    void mixInto(float*, std::size_t) override {}

  private:
    bool playing_ = false;
};

// fetch, one request at a time; the transfer suspends the calling code, not the page.
class FetchLibrary : public InternetLibrary {
  public:
    std::string_view defaultFileName() const override { return "fetch"; }
    InternetLoadResult load(std::string_view) override {
        return {InternetLoadResult::Outcome::Loaded, {}};
    }
    void setTimeouts(long connectSeconds, long totalSeconds) override;
    InternetHandle openRoot(std::string_view agent) override;
    InternetHandle connect(InternetHandle root, std::string_view host,
                           std::uint16_t port) override;
    InternetHandle openRequest(InternetHandle connection, std::string_view verb,
                               std::string_view path) override;
    bool sendRequest(InternetHandle request, std::string_view header,
                     std::string_view body) override;
    bool readFile(InternetHandle request, char* buffer, std::size_t capacity,
                  std::size_t& bytesRead) override;
    void lastResponse(std::int32_t& errorNumber, std::string& text) override;
    bool canonicalizeUrl(std::string_view url, std::string& out, std::size_t capacity) override;
    void closeHandle(InternetHandle handle) override;

  private:
    struct Request {
        std::string verb, path, reply;
        std::size_t read = 0;
    };
    long totalSeconds_ = 30;
    std::string host_;
    std::uint16_t port_ = 0;
    Request request_;
    std::int32_t errorNumber_ = 0;
    std::string errorText_;
};

class TabBrowser : public BrowserLauncher {
  public:
    bool open(std::string_view url) override;
};

class PageSystemInfo : public SystemInfo {
  public:
    OsVersion osVersion() override { return {}; }
    ProcessorType processorType() override { return ProcessorType::Other; }
    // The module itself, which the page copies into the module's file system at start: the
    // registration reports its checksum and size, as the desktop reports its program file's.
    std::string ownFilePath() override { return "/zavelle-core.wasm"; }
    bool randomGuid(std::array<std::uint8_t, 16>& out) override;
    std::time_t wallSeconds() override;

  private:
    double burstStart_ = -1, lastCall_ = -1;
    std::time_t burstBase_ = 0;
};

// Every service of the page, in force for the backend's lifetime.
class WebBackend {
  public:
    explicit WebBackend(std::uint32_t seed);
    ~WebBackend();
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    PassClock clock;
    PageKeys keys;
    // The page's gamepads (the Gamepad API's "standard" layout), beside the keys.
    gamepad::PadKeys pads;
    gamepad::PadKeyState padKeys{keys, pads};
    PageWindow window;
    PageDialogs dialogs;
    PageAudio audio;

  private:
    ServicesScope scope_;
    embedded::EmbeddedResources resources_;
    StorageSettings settings_;
    PageMusicSynth synth_;
    FetchLibrary internet_;
    TabBrowser browser_;
    PageSystemInfo system_;
};

}  // namespace zavelle::platform::web
