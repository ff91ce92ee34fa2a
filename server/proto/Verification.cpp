/*
 * Reads the numbers out of a decoded form first, then applies the checks in order and stops at the
 * first that fails. A refused Judgement therefore still carries the numbers that could be read.
 */
#include "proto/Verification.h"

#include "proto/Numbers.h"

namespace zavelle::server {

Judgement judgeRegistration(const RegistrationForm& form, std::int64_t expectedGameId,
                            const BuildCheck& isAcceptedBuild) {
    Judgement out;
    parseDecimal(form[FormField::GameId], out.gameId);
    std::int32_t score = 0;
    bool scoreReadable = parseInt32(form[FormField::Score], score);
    if (scoreReadable) out.score = score;
    std::uint32_t checksum = 0, size = 0;
    bool checksumReadable = parseUint32(form[FormField::Checksum], checksum);
    bool sizeReadable = parseUint32(form[FormField::Size], size);
    if (checksumReadable) out.checksum = checksum;
    if (sizeReadable) out.size = size;

    // Captures out by reference, so the copy it returns holds what was read above as well as the
    // reason.
    auto refuse = [&](const char* reason) {
        out.verified = false;
        out.reason = reason;
        return out;
    };
    if (!scoreReadable) return refuse("score is not a number");
    if (score < 0) return refuse("tamper sign");
    if (out.gameId != expectedGameId) return refuse("another game");
    if (!checksumReadable || !sizeReadable) return refuse("checksum or size is not a number");
    // fa: the score's text immediately followed by the login.
    if (form[FormField::ScoreAndLogin] != form[FormField::Score] + form[FormField::UserName])
        return refuse("fa disagrees with score and login");
    // fb: score plus file size, added as the game adds them (unsigned, kept in 32 bits).
    auto expectedSum = static_cast<std::int32_t>(static_cast<std::uint32_t>(score) + size);
    // With score 2147483647 and size 1 the expected sum is -2147483648, so fb can be negative
    // although the score is not.
    std::int32_t sum = 0;
    if (!parseInt32(form[FormField::ScorePlusSize], sum) || sum != expectedSum)
        return refuse("fb disagrees with score and size");
    // An empty function refuses every build, since calling it would throw.
    if (!isAcceptedBuild || !isAcceptedBuild(checksum, size)) return refuse("unknown build");
    out.verified = true;
    return out;
}

}  // namespace zavelle::server
