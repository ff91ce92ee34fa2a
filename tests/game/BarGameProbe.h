#pragma once
#include "engine/BitmapFont.h"
// The tests' way into the bar game's own state: they set up tables, money and chances and
// look at the nodes the rules show and hide.
#include <array>
#include <cstdint>

#include "game/BarGame.h"

namespace zavelle::testing {

class BarGameProbe {
  public:
    explicit BarGameProbe(game::BarGame& game) : game_(game) {}

    game::BarState& bar() { return game_.bar_; }
    engine::Screen& titleScreen() { return game_.titleScreen_; }
    engine::Screen& playScreen() { return game_.playScreen_; }
    engine::Screen& interludeScreen() { return game_.interludeScreen_; }
    game::LevelClock& levelClock() { return game_.levelClock_; }
    engine::NumberDisplay& moneyDisplay() { return *game_.scoreDisplay_; }
    engine::NumberDisplay& dayDisplay() { return *game_.dayDisplay_; }
    engine::NumberDisplay& chancesCounter() { return *game_.chancesCounter_; }
    engine::Sprite& tableMeter(int table) { return *game_.tableMeters_.at(table); }
    engine::Sprite& glassMeter() { return *game_.glassMeter_; }
    engine::Sprite& complaintMarker(int table) { return *game_.complaintMarkers_.at(table); }
    engine::Sprite& warningIcon(int i) { return *game_.warningIcons_.at(i); }
    engine::Sprite& warningSlot(int i) { return *game_.warningSlots_.at(i); }
    std::array<engine::Sprite*, 6>& danceGuests() { return game_.danceGuests_; }
    bool ambienceStarted() const { return game_.ambienceStarted_; }
    engine::BitmapFont* interludeText() { return game_.interludeText_; }

    void startDay() { game_.startDay(); }
    void spawnGroups(std::int32_t groups) { game_.spawnGroups(groups); }
    // Empties the tables (and their sprites) so that a test can seat its own guests.
    void clearTables() {
        game_.clearGuests();
        for (game::Table& t : game_.bar_.tables) t = game::Table{};
    }
    // Seats `guests` at table `t` (seats 0..guests-1) without sprites.
    void seat(int t, int guests, int wait = 0) {
        game::Table& table = game_.bar_.tables.at(static_cast<std::size_t>(t));
        for (int s = 0; s < guests; ++s) {
            table.seats.at(static_cast<std::size_t>(s)).occupied = 1;
            table.seats.at(static_cast<std::size_t>(s)).wait = wait;
        }
    }

  private:
    game::BarGame& game_;
};

}  // namespace zavelle::testing
