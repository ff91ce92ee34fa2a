#pragma once
// The careful bot at the simulator's keys, for the tests that record its games: each pass it
// lets go of and presses what changed, always in the same order, so a game played with the
// same seed and passes is the same proof byte for byte wherever a test plays it.
#include "platform/KeyState.h"
#include "shell/Shell.h"
#include "sim/Bot.h"
#include "sim/Simulator.h"

namespace zavelle::testing {

class CarefulBot {
  public:
    // One pass on `sim`: the keys the bot asks for held (with `playing` false, none: it lets
    // go of everything), then the step.
    void step(sim::Simulator& sim, bool playing) {
        sim::BotKeys want;
        if (playing)
            want = sim::carefulBotKeys(sim.shell().game()->bar(), sim.snapshot(), ++tick_,
                                       held_.space);
        if (held_.space != want.space) {
            if (want.space)
                sim.keys().press(platform::kKeySpace);
            else
                sim.keys().release(platform::kKeySpace);
        }
        if (held_.arrow != want.arrow) {
            if (held_.arrow) sim.keys().release(held_.arrow);
            if (want.arrow) sim.keys().press(want.arrow);
        }
        held_ = want;
        sim.step();
    }

  private:
    sim::BotKeys held_;
    unsigned tick_ = 0;  // the bot's own passes
};

}  // namespace zavelle::testing
