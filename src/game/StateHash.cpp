// The hash of what the rules keep, for the proof of a score: FNV-1a over 32-bit values in a
// fixed order, so that it is the same on every platform.
#include "engine/NumberDisplay.h"
#include "game/BarGame.h"

namespace zavelle::game {

namespace {

class Fnv {
  public:
    void add(std::int64_t value) {
        auto v = static_cast<std::uint32_t>(value);
        for (int i = 0; i < 4; ++i, v >>= 8) hash_ = (hash_ ^ (v & 0xFF)) * 16777619u;
    }
    std::uint32_t value() const { return hash_; }

  private:
    std::uint32_t hash_ = 2166136261u;
};

}  // namespace

std::uint32_t BarGame::stateHash() const {
    Fnv h;
    h.add(static_cast<std::int32_t>(currentScreenId()));
    const engine::Screen* current = getCurrentScreen();
    h.add(current && current->held);
    h.add(current ? current->holdCount : 0);
    h.add(firstFlag);
    h.add(startRequested);
    h.add(onTitle);
    h.add(gameOver);
    h.add(bar_.character);
    h.add(bar_.position);
    h.add(bar_.drink);
    h.add(bar_.scoreTenths);
    h.add(bar_.danceTimer);
    h.add(bar_.danceGuestCount);
    h.add(bar_.resultPictureChosen);
    for (const Table& table : bar_.tables) {
        for (const Seat& seat : table.seats) {
            h.add(seat.occupied);
            h.add(seat.leaving);
            h.add(seat.wait);
        }
        h.add(table.served);
        h.add(table.tip);
        h.add(table.satisfied);
    }
    h.add(money());
    h.add(day());
    h.add(chances());
    h.add(levelClock_.startTime.get());
    h.add(levelClock_.runOut);
    h.add(levelClock_.minutesValue());
    h.add(levelClock_.secondsValue());
    return h.value();
}

}  // namespace zavelle::game
