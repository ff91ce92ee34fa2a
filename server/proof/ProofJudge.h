#pragma once
// Whether a replay proves its registration: the replayer's own verdict (every state hash and
// clock step), then the registration against it: the same score, reached at the claimed
// pass, in no more play time than the program counted (when it counts one: the form's total
// play time is 0 from a build that does not). What the rules cannot tell (a bot
// playing well) is flagged for the operator instead.
#include <cstdint>

#include "proof/ReplayWorkers.h"
#include "store/Store.h"

namespace zavelle::server {

struct ProofRules {
    std::int64_t flagKeyEventsPerSecond = 30;
    std::int64_t flagDaysFactor = 3;
    // The game counts its play time with its own clock; a little slack for rounding.
    std::int64_t playTimeSlackMs = 1000;
};

// `mostDays`: the most days of a verified, unflagged game so far (0: none yet).
ReplayRecord judgeProof(const ProofSubject& subject, const ReplayRun& run, const ProofRules& rules,
                        std::int64_t mostDays);

}  // namespace zavelle::server
