#pragma once
// Whether a decoded registration is what an accepted build of the game sends for an honest
// game: no tamper sign, the build's checksum and size, and the fields that repeat each other
// in agreement.
#include <cstdint>
#include <functional>
#include <string>

#include "proto/RegistrationForm.h"

namespace zavelle::server {

struct Judgement {
    bool verified = false;
    std::string reason;          // why not verified (empty when verified)
    std::int64_t score = 0;      // f4 as a number (0 when it is not one)
    std::int64_t gameId = 0;     // f2
    std::int64_t checksum = -1;  // f8, -1 when it is not a number
    std::int64_t size = -1;      // f9, -1 when it is not a number
};

using BuildCheck = std::function<bool(std::uint32_t checksum, std::uint32_t size)>;

// `isAcceptedBuild` is asked only when the checksum and size are numbers.
Judgement judgeRegistration(const RegistrationForm& form, std::int64_t expectedGameId,
                            const BuildCheck& isAcceptedBuild);

}  // namespace zavelle::server
