/*
 * Runs the shell on a simulated clock, keys, window and dialogs, and turns the state after a pass
 * into a trace record or a JSON line. Before a pass the script is applied for the current frame
 * and its commands are posted to the window; then the shell runs, blocking in step() or a slice at
 * a time in hostStep(). platform::services() is one table for the whole process, so simulators
 * side by side take turns: the calls that drive the shell first put their own services in force.
 */
#include "sim/Simulator.h"

#include <nlohmann/json.hpp>

#include "game/BarGame.h"
#include "platform/embedded/EmbeddedResources.h"
#include "platform/headless/MemorySettings.h"
#include "shell/Shell.h"
#include "ui/MainWindow.h"

namespace zavelle::sim {

void SimWindow::present(const std::uint8_t* pixels, int width, int height, int stride,
                        const platform::ColourTable& colours,
                        const platform::PicturePlacement& placement) {
    ++presentCalls;
    if (captureFrames)
        platform::headless::HeadlessWindow::present(pixels, width, height, stride, colours,
                                                    placement);
}

struct TraceJson::State {
    nlohmann::ordered_json record;
    std::string line;
};

TraceJson::TraceJson() : state_(std::make_unique<State>()) {}

TraceJson::~TraceJson() = default;

// The returned reference is to text that the next call overwrites and that goes with this object;
// copy it to keep it.
const std::string& TraceJson::line(const TraceRecord& r) {
    // The first call adds the keys in this order; later ones find them and replace the values.
    nlohmann::ordered_json& j = state_->record;
    j["frame"] = r.frame;
    j["screen"] = r.screen;
    j["held"] = r.held;
    j["character"] = r.character;
    j["position"] = r.position;
    j["drink"] = r.drink;
    j["scoreTenths"] = r.scoreTenths;
    j["money"] = r.money;
    j["day"] = r.day;
    j["chances"] = r.chances;
    j["gameOver"] = r.gameOver;
    j["onTitle"] = r.onTitle;
    j["danceTimer"] = r.danceTimer;
    j["danceGuestCount"] = r.danceGuestCount;
    j["bestScore"] = r.bestScore;
    j["guestSprites"] = r.guestSprites;
    // Null on the first call; indexing by number turns it into an array that grows with i. Add no
    // key to j while this reference is in use: ordered_json keeps its members in a vector, which
    // may move them.
    nlohmann::ordered_json& tables = j["tables"];
    for (std::size_t i = 0; i < r.tables.size(); ++i) {
        nlohmann::ordered_json& t = tables[i];
        t["seats"] = r.tables[i].seats;
        t["served"] = r.tables[i].served;
        t["satisfied"] = r.tables[i].satisfied;
        t["maxWait"] = r.tables[i].maxWait;
    }
    state_->line = j.dump();
    return state_->line;
}

std::string traceJson(const TraceRecord& record) { return TraceJson().line(record); }

namespace {

// The simulator whose services are in force.
Simulator* simulatorInForce = nullptr;

// Each service `parts` names, over what `s` holds.
void putOver(platform::Services& s, const platform::Services& parts) {
    auto over = [](auto*& field, auto* part) {
        if (part) field = part;
    };
    over(s.clock, parts.clock);
    over(s.keys, parts.keys);
    over(s.resources, parts.resources);
    over(s.windows, parts.windows);
    over(s.dialogs, parts.dialogs);
    over(s.settings, parts.settings);
    over(s.audioOutput, parts.audioOutput);
    over(s.synth, parts.synth);
    over(s.midiStream, parts.midiStream);
    over(s.internet, parts.internet);
    over(s.browser, parts.browser);
    over(s.system, parts.system);
}

}  // namespace

Simulator::Simulator(std::uint32_t seed, const platform::Services& parts)
    : clock_(seed),
      resources_(std::make_unique<platform::embedded::EmbeddedResources>()),
      settings_(std::make_unique<platform::headless::MemorySettings>()) {
    if (simulatorInForce) simulatorInForce->own_ = platform::services();
    simulatorInForce = this;
    platform::Services& s = platform::services();
    s.clock = &clock_;
    s.keys = &keys_;
    s.resources = resources_.get();
    s.settings = settings_.get();
    s.windows = &window_;
    s.dialogs = &dialogs_;
    // Comes after the simulator's own services, so that a part from the caller replaces its
    // counterpart, and before the shell is built, so that the shell meets the final set.
    putOver(s, parts);
    shell_ = std::make_unique<shell::Shell>();
}

Simulator::~Simulator() {
    shutDown();
    shell_.reset();
    // Otherwise a later constructor or putInForce() would save services into a destroyed object.
    // Another simulator in force stays so.
    if (simulatorInForce == this) simulatorInForce = nullptr;
}

void Simulator::putInForce() {
    // own_ is written only when another simulator takes over, so for the one in force it may be
    // out of date and must not be copied back. With A built and then B, A.step() saves the current
    // services in B.own_ and restores A's from A.own_.
    if (simulatorInForce == this) return;
    if (simulatorInForce) simulatorInForce->own_ = platform::services();
    platform::services() = own_;
    simulatorInForce = this;
}

bool Simulator::startUp() {
    if (started_) return startedCleanly_;
    putInForce();
    started_ = true;
    startedCleanly_ = shell_->startUp();
    return startedCleanly_;
}

bool Simulator::step() {
    if (!started_) startUp();
    putInForce();
    if (shell_->isClosed()) return false;
    std::vector<int> commands;
    script_.apply(frame_, keys_, commands, &window_);
    for (int c : commands) window_.postCommand(static_cast<std::uint16_t>(c));
    shell_->runPass();
    ++frame_;
    return true;
}

shell::Shell::StepResult Simulator::hostStep(const std::function<void()>& beforePass) {
    putInForce();
    started_ = true;
    // One pass can take several calls, as the shell returns Waiting until its frame is due.
    // passPrepared_ keeps the script from being applied and its commands from being posted again:
    // if frame 7 needs three calls, the first prepares it, the next two skip this block, and Ran
    // moves frame_ to 8 and clears the flag.
    if (shell_->started() && !shell_->isClosed() && shell_->atPassStart() && !passPrepared_) {
        std::vector<int> commands;
        script_.apply(frame_, keys_, commands, &window_);
        for (int c : commands) window_.postCommand(static_cast<std::uint16_t>(c));
        if (beforePass) beforePass();
        passPrepared_ = true;
    }
    const shell::Shell::StepResult result = shell_->step();
    // Worked out anew at each call, so it turns false again once the window has closed.
    startedCleanly_ = shell_->started() && result != shell::Shell::StepResult::Closed;
    if (result == shell::Shell::StepResult::Ran) {
        ++frame_;
        passPrepared_ = false;
    }
    return result;
}

void Simulator::shutDown() {
    if (!started_) return;
    putInForce();
    if (shell_) shell_->shutDown();
    started_ = false;
}

TraceRecord Simulator::snapshot() const {
    TraceRecord r;
    // frame_ has already moved on when a pass is over, so the record names the pass just finished:
    // 0 after the first, when frame_ is 1. Before any pass it is 0 too, instead of wrapping or
    // going negative.
    r.frame = frame_ == 0 ? 0 : frame_ - 1;
    const game::BarGame* game = shell_->game();
    if (!game) return r;
    switch (game->currentScreenId()) {
        case game::BarGame::ScreenId::Title:
            r.screen = "title";
            break;
        case game::BarGame::ScreenId::Play:
            r.screen = "play";
            break;
        case game::BarGame::ScreenId::Interlude:
            r.screen = "interlude";
            break;
        case game::BarGame::ScreenId::None:
            break;
    }
    const engine::Screen* current = game->getCurrentScreen();
    r.held = current && current->held;
    const game::BarState& bar = game->bar();
    r.character = bar.character;
    r.position = bar.position;
    r.drink = bar.drink;
    r.scoreTenths = bar.scoreTenths;
    r.money = game->money();
    r.day = game->day();
    r.chances = game->chances();
    r.gameOver = game->gameOver;
    r.onTitle = game->onTitle;
    r.danceTimer = bar.danceTimer;
    r.danceGuestCount = bar.danceGuestCount;
    r.bestScore = shell_->bestScore().get();
    r.guestSprites = game->guestSprites();
    for (std::size_t i = 0; i < 3; ++i) {
        const game::Table& table = bar.tables[i];
        TraceRecord::TableState& t = r.tables[i];
        t.seats = table.occupiedCount();
        t.served = table.served;
        t.satisfied = table.satisfied;
        // Empty seats are passed over whatever their wait says: with 120 at an occupied seat and
        // 450 at an empty one, 450 does not count.
        for (const game::Seat& seat : table.seats)
            if (seat.occupied && seat.wait > t.maxWait) t.maxWait = seat.wait;
    }
    return r;
}

const engine::Image* Simulator::picture() const { return &shell_->engine().surface; }

const engine::Palette* Simulator::palette() const {
    ui::MainWindow* window = shell_->window();
    return window ? window->currentPalette : nullptr;
}

}  // namespace zavelle::sim
