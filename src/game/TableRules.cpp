// The guests and tables of the bar: arrival, the meters over the tables, patience,
// satisfaction, drinking up and paying.

#include "engine/NumberDisplay.h"
#include "engine/Sprite.h"
#include "game/BarGame.h"
#include "game/FillRect.h"
#include "ui/KeyboardInput.h"

namespace zavelle::game {

void BarGame::arrival() {
    std::int32_t k = 10 - day();
    if (k <= 1) k = 1;
    if (random.next() % (5 * k) == 0) spawnGroups(random.next() % 3);
}

void BarGame::spawnGroups(std::int32_t groups) {
    for (std::int32_t group = 0; group < groups; ++group) {
        std::int32_t t = -1;
        for (int pick = 0; pick < 100; ++pick) {
            const std::int32_t candidate = random.next() % 3;
            if (!tables[static_cast<std::size_t>(candidate)].anyOccupied()) {
                t = candidate;
                break;
            }
        }
        if (t < 0) return;

        Table& table = tables[static_cast<std::size_t>(t)];
        const std::int32_t size = random.next() % 3 + 1;
        for (Seat& seat : table.seats) {
            seat.occupied = 0;
            seat.leaving = 0;
        }
        for (std::int32_t guest = 0; guest < size; ++guest) {
            std::int32_t s;
            do {
                s = random.next() % 3;
            } while (table.seats[static_cast<std::size_t>(s)].occupied);
            Seat& seat = table.seats[static_cast<std::size_t>(s)];
            seat.occupied = random.next() % 4 + 1;
            const SeatPlace& place =
                kSeatPlaces[static_cast<std::size_t>(t)][static_cast<std::size_t>(s)];
            auto* sprite = new engine::Sprite(&guestFrames);
            sprite->setFrameRange(place.frame, place.frame);
            sprite->setPosition(static_cast<float>(place.x), static_cast<float>(place.y),
                                kGuestDepth);
            playScreen.add(sprite);
            seat.leaving = 0;
            seat.sprite = sprite;
            seat.wait = 0;
        }
    }
}

void BarGame::clearGuests() {
    for (Table& table : tables) {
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

void BarGame::updateTableMeters() {
    for (std::size_t i = 0; i < 3; ++i) {
        const std::int32_t t = 4 - tables[i].occupiedCount();
        if (t == 4) {
            tableMeters[i]->visible = false;
            continue;
        }
        engine::Image& image = *tableMeterImages_[i];
        if (markerFrames.frameCount() > 4) image.blit(*markerFrames.frameAt(4), 0, 0);
        const float v = static_cast<float>(kMeterLength) -
                        static_cast<float>(tables[i].served) /
                            (static_cast<float>(kMeterLength) / static_cast<float>(t));
        if (v > 0)
            fillRect(image, 2, 2, static_cast<std::int32_t>(v), 4, engine::kTransparentIndex);
        image.hasTransparency = true;
        tableMeters[i]->visible = true;
    }
}

void BarGame::updateTables() {
    const ui::KeyboardInput& keys = *services_.keyboard;
    for (std::int32_t i = 0; i < 3; ++i) {
        Table& table = tables[static_cast<std::size_t>(i)];
        for (std::size_t j = 0; j < 3; ++j) {
            Seat& seat = table.seats[j];

            // Patience.
            if (seat.occupied && seat.leaving == 0) {
                seat.wait += 1;
                if (seat.wait == kCallWait) guestCall.play();
                if (seat.wait > kCallWait)
                    complaintMarkers[static_cast<std::size_t>(i)]->visible = true;
                if (seat.wait > kWalkOutWait && position != i && !keys.buttonADown) {
                    complaintMarkers[static_cast<std::size_t>(i)]->visible = false;
                    for (Seat& other : table.seats) {
                        other.occupied = 0;
                        other.leaving = 0;
                    }
                    chancesCounter->add(-1);
                    ownerWarning.play();
                    clearGuests();
                    playScreen.hold(30);
                    startDay();
                }
            }

            const std::int32_t n = table.occupiedCount();

            // Satisfaction.
            if (seat.occupied && table.served >= kDrinkPerGuest * n && !table.satisfied) {
                table.tip = 0;
                seat.wait = 0;
                table.satisfied = true;
                satisfiedFirst.play();
                satisfiedSecond.play();
                complaintMarkers[static_cast<std::size_t>(i)]->visible = false;
            }

            // Drinking up.
            if (table.satisfied) {
                complaintMarkers[static_cast<std::size_t>(i)]->visible = false;
                const double rate = static_cast<double>(day() + 10) / 10.0 * (30.0 * n);
                std::int32_t left =
                    static_cast<std::int32_t>(static_cast<double>(table.served) - rate);
                if (left < 0) left = 0;
                table.served = left;
                seat.leaving += 1;
                if (seat.leaving == 1) table.tip += (kWalkOutWait - seat.wait) / 15;
            }

            // Leaving.
            if (seat.leaving > kLeaveAfter) {
                table.satisfied = false;
                for (Seat& other : table.seats) {
                    if (other.occupied && other.sprite) other.sprite->expired = true;
                    other.occupied = 0;
                    other.leaving = 0;
                }
                table.served = 0;
                scoreTenths += table.tip;
            }
        }
    }
}

}  // namespace zavelle::game
