/*
 * Plays a game from a seed ticket in a simulator and returns its proof as a string. Each pass
 * compares the keys wanted with those held, sends only the changes and then steps the simulator;
 * the recorder's bytes are read after the last pass.
 */
#include "TicketedGame.h"

#include <cstdint>
#include <vector>

#include "platform/KeyState.h"
#include "shell/Shell.h"
#include "sim/Bot.h"
#include "sim/Simulator.h"

namespace zavelle::server::test {

// The careful bot for 4000 passes, then no key until the game is over.
std::string ticketedGame(const online::SeedTicket& ticket) {
    sim::Simulator sim(7);
    sim.setCaptureFrames(false);
    sim.startUp();
    sim.shell().useSeedTicket(ticket);
    sim::BotKeys held;
    unsigned tick = 0;
    for (std::uint32_t pass = 0; pass < 5200; ++pass) {
        sim::BotKeys want;
        if (pass < 4000)
            want = sim::carefulBotKeys(sim.shell().game()->bar(), sim.snapshot(), ++tick,
                                       held.space);
        // From pass 4000 `want` stays empty, so the first idle pass releases whatever the bot
        // still held.
        if (held.space != want.space) {
            if (want.space)
                sim.keys().press(platform::kKeySpace);
            else
                sim.keys().release(platform::kKeySpace);
        }
        if (held.arrow != want.arrow) {
            if (held.arrow) sim.keys().release(held.arrow);
            if (want.arrow) sim.keys().press(want.arrow);
        }
        held = want;
        sim.step();
    }
    const std::vector<std::uint8_t> bytes = sim.shell().recorder().proofBytes();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace zavelle::server::test
