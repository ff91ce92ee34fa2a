#pragma once
// The real program on the headless backend: a virtual clock started at the seed, scripted
// keys, the embedded resources and in-memory settings, and the same Shell the desktop runs.
// Each step applies the key script's events due at that pass and runs one main-loop pass.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Services.h"
#include "platform/headless/HeadlessWindow.h"
#include "platform/headless/KeyScript.h"
#include "platform/headless/ScriptedDialogs.h"
#include "platform/headless/ScriptedKeys.h"
#include "platform/headless/VirtualClock.h"
#include "shell/Shell.h"

namespace zavelle::engine {
class Image;
class Palette;
}  // namespace zavelle::engine
namespace zavelle::platform::embedded {
class EmbeddedResources;
}  // namespace zavelle::platform::embedded
namespace zavelle::platform::headless {
class MemorySettings;
}  // namespace zavelle::platform::headless

namespace zavelle::sim {

// What one pass left behind, as the trace shows it.
struct TraceRecord {
    struct TableState {
        std::int32_t seats = 0;
        std::int32_t served = 0;
        bool satisfied = false;
        std::int32_t maxWait = 0;
    };
    std::uint32_t frame = 0;
    const char* screen = "none";  // "title", "play", "interlude"
    bool held = false;
    std::int32_t character = 0;
    std::int32_t position = 0;
    std::int32_t drink = 0;
    std::int32_t scoreTenths = 0;
    std::int32_t money = 0;
    std::int32_t day = 0;
    std::int32_t chances = 0;
    bool gameOver = false;
    bool onTitle = false;
    std::int32_t danceTimer = 0;
    std::int32_t danceGuestCount = 0;
    std::int32_t bestScore = 0;
    std::int32_t guestSprites = 0;  // seated-guest sprites placed or pending on the play screen
    std::array<TableState, 3> tables{};
};

// One JSON object, no newline.
std::string traceJson(const TraceRecord& record);

// The same for a record a pass: the object is built at the first record and only its values
// are replaced after that, which keeps a long trace about as fast as text written by hand.
class TraceJson {
  public:
    TraceJson();
    ~TraceJson();
    TraceJson(const TraceJson&) = delete;
    TraceJson& operator=(const TraceJson&) = delete;
    // Valid until the next call.
    const std::string& line(const TraceRecord& record);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The headless window, with the copy of each presented picture into its RGB frame made
// only when asked for (the simulator writes its pictures from the back buffer itself).
class SimWindow : public platform::headless::HeadlessWindow {
  public:
    void present(const std::uint8_t* pixels, int width, int height, int stride,
                 const platform::ColourTable& colours,
                 const platform::PicturePlacement& placement) override;
    bool captureFrames = true;
    std::uint64_t presentCalls = 0;
};

class Simulator {
  public:
    // `seed`: the virtual clock's start in ms, and so the game's random seed. The services
    // `parts` names (a program's settings store, sound devices, HTTP library, ...) are put
    // in force over the headless backend's own; the caller keeps them alive for the
    // simulator's lifetime.
    explicit Simulator(std::uint32_t seed, const platform::Services& parts = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    void setScript(platform::headless::KeyScript script) { script_ = std::move(script); }
    // Start-up of the program (once, before the first step); false when it failed (the
    // program would end with exit status 1; no step runs a pass).
    bool startUp();
    // One main-loop pass; false once the window is closed (no pass is run then).
    bool step();
    // The loop as a host that must not block drives it: one Shell::step() (the first calls
    // start the program), with the key script's events of the coming pass applied, and then
    // `beforePass`, when a pass is about to begin. The clock moves only as the caller moves
    // it (clock()); a dialog that finishes later is answered with dialogs().answerOpenDialog().
    shell::Shell::StepResult hostStep(const std::function<void()>& beforePass = {});
    void shutDown();

    std::uint32_t frame() const { return frame_; }  // passes run so far
    TraceRecord snapshot() const;
    // The picture presented by the last pass and the palette in force.
    const engine::Image* picture() const;
    const engine::Palette* palette() const;

    shell::Shell& shell() { return *shell_; }
    platform::headless::ScriptedKeys& keys() { return keys_; }
    SimWindow& window() { return window_; }
    // Off: presented pictures are not copied into the headless window's RGB frame.
    void setCaptureFrames(bool on) { window_.captureFrames = on; }
    platform::headless::ScriptedDialogs& dialogs() { return dialogs_; }
    platform::headless::VirtualClock& clock() { return clock_; }
    // A menu command delivered at the next pass's message pumping, on top of the script.
    void postCommand(std::uint16_t command) { window_.postCommand(command); }

  private:
    // This simulator's services in force again, when another simulator's were since: two
    // simulators side by side in one process each run on their own backend.
    void putInForce();

    platform::ServicesScope services_;  // the backend's services are this simulator's
    platform::Services own_;            // kept while another simulator's are in force
    platform::headless::VirtualClock clock_;
    platform::headless::ScriptedKeys keys_;
    SimWindow window_;
    platform::headless::ScriptedDialogs dialogs_;
    std::unique_ptr<platform::embedded::EmbeddedResources> resources_;
    std::unique_ptr<platform::headless::MemorySettings> settings_;
    platform::headless::KeyScript script_;
    std::unique_ptr<shell::Shell> shell_;
    std::uint32_t frame_ = 0;
    bool started_ = false;
    bool startedCleanly_ = false;
    bool passPrepared_ = false;  // hostStep: the coming pass's script events are applied
};

}  // namespace zavelle::sim
