#pragma once
// What the online services keep for one running program: the settings in force with the
// run's overrides, the score registration record and the machine identity. A shell owns one
// and puts it in force while it runs, so that two shells can run side by side in one
// process; onlineSettings(), scoreRegistration() and computerId() reach the one in force
// (a process default while no shell has put its own).
#include <string>
#include <utility>
#include <vector>

#include "online/MachineIdentity.h"
#include "online/OnlineSettings.h"
#include "online/ScoreRegistration.h"

namespace zavelle::online {

struct OnlineState {
    OnlineSettings settings;
    std::vector<std::pair<std::string, std::string>> overrides;  // --set NAME=VALUE, in order
    ScoreRegistration registration;
    ComputerId computerId{};
};

OnlineState& onlineState();
// `state` is the one in force from now on; null: the process default.
void putOnlineStateInForce(OnlineState* state);

}  // namespace zavelle::online
