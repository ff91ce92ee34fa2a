#pragma once
// The three tables in front of the bar, three seats each, and where each seat's guest
// stands and which picture it shows.
#include <array>
#include <cstdint>

namespace zavelle::engine {
class Sprite;
}  // namespace zavelle::engine

namespace zavelle::game {

struct Seat {
    std::int32_t occupied = 0;  // non-zero while a guest sits here
    std::int32_t leaving = 0;   // frames since the table became satisfied
    std::int32_t wait = 0;      // frames waited unserved
    engine::Sprite* sprite = nullptr;
};

struct Table {
    std::array<Seat, 3> seats{};
    std::int32_t served = 0;  // drink poured and not yet drunk
    std::int32_t tip = 0;     // tenths collected while the guests drink up
    bool satisfied = false;

    std::int32_t occupiedCount() const {
        return (seats[0].occupied != 0) + (seats[1].occupied != 0) + (seats[2].occupied != 0);
    }
    bool anyOccupied() const {
        return (seats[0].occupied | seats[1].occupied | seats[2].occupied) != 0;
    }
    bool anyLeaving() const {
        return (seats[0].leaving | seats[1].leaving | seats[2].leaving) != 0;
    }
};

struct SeatPlace {
    std::int32_t frame;  // frame of the seated-guest pictures
    std::int32_t x, y;
};

inline constexpr std::array<std::array<SeatPlace, 3>, 3> kSeatPlaces = {{
    {{{4, 91, 195}, {8, 62, 182}, {7, 140, 183}}},
    {{{3, 227, 196}, {6, 191, 183}, {2, 268, 183}}},
    {{{5, 371, 199}, {1, 326, 184}, {0, 404, 185}}},
}};

inline constexpr float kGuestDepth = -410;

// Rule constants.
inline constexpr std::int32_t kFullGlass = 1300;
inline constexpr std::int32_t kCallWait = 130;       // the guest calls; the bubble shows above
inline constexpr std::int32_t kWalkOutWait = 200;    // above this the guest walks out
inline constexpr std::int32_t kDrinkPerGuest = 999;  // served per guest that satisfies
inline constexpr std::int32_t kServedCap = 3000;     // no pouring at or above
inline constexpr std::int32_t kLeaveAfter = 20;      // a satisfied table clears above this
inline constexpr std::int32_t kMeterLength = 55;
inline constexpr std::int32_t kDanceFrames = 100;
inline constexpr std::int32_t kDanceBonusTenths = 400;

}  // namespace zavelle::game
