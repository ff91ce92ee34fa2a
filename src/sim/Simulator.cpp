#include "sim/Simulator.h"

#include <sstream>

#include "engine/Sprite.h"
#include "game/BarGame.h"
#include "platform/embedded/EmbeddedResources.h"
#include "ui/MainWindow.h"
#include "platform/headless/MemorySettings.h"
#include "shell/Shell.h"

namespace zavelle::platform::headless {

namespace {

std::int32_t countGuestSprites(BarGame& game) {
    std::int32_t n = 0;
    auto count = [&](NodeList& list) {
        for (SceneNode* node = list.first(); node; node = list.next()) {
            auto* sprite = dynamic_cast<Sprite*>(node);
            if (sprite && sprite->frameSet == &game.guestFrames && !sprite->expired) ++n;
        }
    };
    count(game.playScreen.allNodes);
    count(game.playScreen.pendingNodes);
    return n;
}

}  // namespace

void SimWindow::present(const std::uint8_t* pixels, int width, int height, int stride,
                        const ColourTable& colours, const PicturePlacement& placement) {
    ++presentCalls;
    if (captureFrames) HeadlessWindow::present(pixels, width, height, stride, colours, placement);
}

std::string traceJson(const TraceRecord& r) {
    std::ostringstream out;
    auto flag = [](bool b) { return b ? "true" : "false"; };
    out << "{\"frame\":" << r.frame << ",\"screen\":\"" << r.screen
        << "\",\"held\":" << flag(r.held) << ",\"character\":" << r.character
        << ",\"position\":" << r.position << ",\"drink\":" << r.drink
        << ",\"scoreTenths\":" << r.scoreTenths << ",\"money\":" << r.money << ",\"day\":" << r.day
        << ",\"chances\":" << r.chances << ",\"gameOver\":" << flag(r.gameOver)
        << ",\"onTitle\":" << flag(r.onTitle) << ",\"danceTimer\":" << r.danceTimer
        << ",\"danceGuestCount\":" << r.danceGuestCount << ",\"bestScore\":" << r.bestScore
        << ",\"guestSprites\":" << r.guestSprites << ",\"tables\":[";
    for (std::size_t i = 0; i < r.tables.size(); ++i) {
        const TraceRecord::TableState& t = r.tables[i];
        out << (i ? "," : "") << "{\"seats\":" << t.seats << ",\"served\":" << t.served
            << ",\"satisfied\":" << flag(t.satisfied) << ",\"maxWait\":" << t.maxWait << "}";
    }
    out << "]}";
    return out.str();
}

Simulator::Simulator(std::uint32_t seed)
    : saved_(services()),
      clock_(seed),
      resources_(std::make_unique<EmbeddedResources>()),
      settings_(std::make_unique<MemorySettings>()) {
    Services& s = services();
    s.clock = &clock_;
    s.keys = &keys_;
    s.resources = resources_.get();
    s.settings = settings_.get();
    s.windows = &window_;
    s.dialogs = &dialogs_;
    shell_ = std::make_unique<Shell>();
}

Simulator::~Simulator() {
    shutDown();
    shell_.reset();
    services() = saved_;
}

void Simulator::startUp() {
    if (started_) return;
    started_ = true;
    shell_->startUp();
}

bool Simulator::step() {
    if (!started_) startUp();
    if (shell_->isClosed()) return false;
    std::vector<int> commands;
    script_.apply(frame_, keys_, commands, &window_);
    for (int c : commands) window_.postCommand(static_cast<std::uint16_t>(c));
    shell_->runPass();
    ++frame_;
    return true;
}

void Simulator::shutDown() {
    if (started_ && shell_) shell_->shutDown();
    started_ = false;
}

TraceRecord Simulator::snapshot() const {
    TraceRecord r;
    r.frame = frame_ == 0 ? 0 : frame_ - 1;
    BarGame* game = shell_->game();
    if (!game) return r;
    Screen* current = game->getCurrentScreen();
    if (current == &game->titleScreen) r.screen = "title";
    if (current == &game->playScreen) r.screen = "play";
    if (current == &game->interludeScreen) r.screen = "interlude";
    r.held = current && current->held;
    r.character = game->character;
    r.position = game->position;
    r.drink = game->drink;
    r.scoreTenths = game->scoreTenths;
    r.money = game->money();
    r.day = game->day();
    r.chances = game->chances();
    r.gameOver = game->gameOver;
    r.onTitle = game->onTitle;
    r.danceTimer = game->danceTimer;
    r.danceGuestCount = game->danceGuestCount;
    r.bestScore = shell_->bestScore().get();
    r.guestSprites = countGuestSprites(*game);
    for (std::size_t i = 0; i < 3; ++i) {
        const Table& table = game->tables[i];
        TraceRecord::TableState& t = r.tables[i];
        t.seats = table.occupiedCount();
        t.served = table.served;
        t.satisfied = table.satisfied;
        for (const Seat& seat : table.seats)
            if (seat.occupied && seat.wait > t.maxWait) t.maxWait = seat.wait;
    }
    return r;
}

const Image* Simulator::picture() const { return &shell_->engine().surface; }

const Palette* Simulator::palette() const {
    MainWindow* window = shell_->window();
    return window ? window->currentPalette : nullptr;
}

}  // namespace zavelle::platform::headless
