// The guests and tables of the bar: arrival, the meters over the tables, patience,
// satisfaction, drinking up and paying.

#include "engine/InputDevice.h"
#include "engine/NumberDisplay.h"
#include "engine/Sprite.h"
#include "game/BarGame.h"
#include "game/FillRect.h"
#include "game/RuleArithmetic.h"

namespace zavelle::game {

using engine::Sprite;

// Groups arrive more often on later days.
void BarGame::arrival() {
    std::int32_t k = 10 - day();
    if (k <= 1) k = 1;
    if (random_.next() % (5 * k) == 0) spawnGroups(random_.next() % 3);
}

void BarGame::spawnGroups(std::int32_t groups) {
    for (std::int32_t group = 0; group < groups; ++group) {
        // With every table taken the hundred picks below find none: the same draws, unread.
        if (bar_.tables[0].anyOccupied() && bar_.tables[1].anyOccupied() &&
            bar_.tables[2].anyOccupied()) {
            random_.discard(100);
            return;
        }
        std::int32_t t = -1;
        for (int pick = 0; pick < 100; ++pick) {
            const std::int32_t candidate = random_.next() % 3;
            if (!bar_.tables[static_cast<std::size_t>(candidate)].anyOccupied()) {
                t = candidate;
                break;
            }
        }
        if (t < 0) return;

        Table& table = bar_.tables[static_cast<std::size_t>(t)];
        const std::int32_t size = random_.next() % 3 + 1;
        for (Seat& seat : table.seats) {
            seat.occupied = 0;
            seat.leaving = 0;
        }
        for (std::int32_t guest = 0; guest < size; ++guest) {
            std::int32_t s;
            do {
                s = random_.next() % 3;
            } while (table.seats[static_cast<std::size_t>(s)].occupied);
            Seat& seat = table.seats[static_cast<std::size_t>(s)];
            seat.occupied = random_.next() % 4 + 1;
            seat.leaving = 0;
            seat.sprite = nullptr;
            seat.wait = 0;
            if (rulesOnly) continue;
            const SeatPlace& place =
                kSeatPlaces[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)];
            auto* sprite = new Sprite(&guestFrames_);
            sprite->setFrameRange(place.frame, place.frame);
            sprite->setPosition(static_cast<float>(place.x), static_cast<float>(place.y),
                                kGuestDepth);
            playScreen_.add(sprite);
            seat.sprite = sprite;
        }
    }
}

void BarGame::clearGuests() {
    for (Table& table : bar_.tables) {
        for (Seat& seat : table.seats) {
            if (!seat.occupied) continue;
            seat.occupied = 0;
            if (seat.sprite) {
                seat.sprite->expired = true;
                seat.sprite->visible = false;
            }
        }
    }
}

// Over each occupied table: the drink served against what satisfies its guests.
void BarGame::updateTableMeters() {
    for (std::size_t i = 0; i < 3; ++i) {
        const std::int32_t t = 4 - bar_.tables[i].occupiedCount();
        if (t == 4) {
            tableMeters_[i]->visible = false;
            continue;
        }
        engine::Image& image = *tableMeterImages_[i];
        if (markerFrames_.frameCount() > 4) image.blit(*markerFrames_.frameAt(4), 0, 0);
        const std::int32_t gap = tableMeterGap(bar_.tables[i].served, t);
        if (gap >= 0) fillRect(image, 2, 2, gap, 4, engine::kTransparentIndex);
        image.hasTransparency = true;
        tableMeters_[i]->visible = true;
    }
}

// Seat by seat, in this order: patience, satisfaction, drinking up, leaving.
void BarGame::updateTables() {
    const std::int32_t today = day();  // no step below changes the day
    for (std::int32_t t = 0; t < 3; ++t) {
        Table& table = bar_.tables[static_cast<std::size_t>(t)];
        for (Seat& seat : table.seats) {
            seatPatience(t, table, seat);
            // Both steps do nothing unless the seat is taken or the table satisfied.
            if (seat.occupied || table.satisfied) {
                const std::int32_t guests = table.occupiedCount();
                seatSatisfaction(t, table, seat, guests);
                seatDrinkingUp(t, table, seat, guests, today);
            }
            seatLeaving(table, seat);
        }
    }
}

// An unserved guest calls, then shows the question mark, and at last walks out unless the
// player stands at the table or holds SPACE.
void BarGame::seatPatience(std::int32_t t, Table& table, Seat& seat) {
    if (!seat.occupied || seat.leaving != 0) return;
    seat.wait += 1;
    if (seat.wait == kCallWait) guestCall_.play();
    if (seat.wait > kCallWait) complaintMarkers_[static_cast<std::size_t>(t)]->visible = true;
    if (seat.wait > kWalkOutWait && bar_.position != t && !keys().buttonADown) walkOut(t, table);
}

// The bar owner's warning: a chance lost, every table emptied and the day started over.
void BarGame::walkOut(std::int32_t t, Table& table) {
    complaintMarkers_[static_cast<std::size_t>(t)]->visible = false;
    for (Seat& other : table.seats) {
        other.occupied = 0;
        other.leaving = 0;
    }
    chancesCounter_->add(-1);
    ownerWarning_.play();
    clearGuests();
    playScreen_.hold(30);
    startDay();
}

void BarGame::seatSatisfaction(std::int32_t t, Table& table, Seat& seat, std::int32_t guests) {
    if (!seat.occupied || table.served < kDrinkPerGuest * guests || table.satisfied) return;
    table.tip = 0;
    seat.wait = 0;
    table.satisfied = true;
    satisfiedFirst_.play();
    satisfiedSecond_.play();
    complaintMarkers_[static_cast<std::size_t>(t)]->visible = false;
}

// A satisfied table drinks, faster on later days; each seat's tip shrinks with its wait.
void BarGame::seatDrinkingUp(std::int32_t t, Table& table, Seat& seat, std::int32_t guests,
                             std::int32_t today) {
    if (!table.satisfied) return;
    complaintMarkers_[static_cast<std::size_t>(t)]->visible = false;
    table.served = drinkLeftAfterSip(table.served, today, guests);
    seat.leaving += 1;
    if (seat.leaving == 1) table.tip += (kWalkOutWait - seat.wait) / 15;
}

// A while after drinking up the guests leave and the table pays its tip.
void BarGame::seatLeaving(Table& table, Seat& seat) {
    if (seat.leaving <= kLeaveAfter) return;
    table.satisfied = false;
    for (Seat& other : table.seats) {
        if (other.occupied && other.sprite) other.sprite->expired = true;
        other.occupied = 0;
        other.leaving = 0;
    }
    table.served = 0;
    bar_.scoreTenths += table.tip;
}

}  // namespace zavelle::game
