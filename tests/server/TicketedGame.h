#pragma once
// A simulated game played from a seed ticket, for the server's ticket checks.
#include <string>

#include "online/SeedTicket.h"

namespace zavelle::server::test {

// The careful bot's game of several days from the ticket's seed, in this process: its proof.
std::string ticketedGame(const online::SeedTicket& ticket);

}  // namespace zavelle::server::test
