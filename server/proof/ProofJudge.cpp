/*
 * Turns the result of one replay into the record for its registration. The record starts out
 * refused, and the checks go from the basic to the specific: whether the replay ran, whether the
 * proof verified, then whether score, best pass and play time agree with the claims. The first
 * that fails sets reason and kind and returns. A run that passes them all becomes Verified,
 * perhaps with flags.
 */
#include "proof/ProofJudge.h"

#include "replay/ProofFormat.h"

namespace zavelle::server {

ReplayRecord judgeProof(const ProofSubject& subject, const ReplayRun& run, const ProofRules& rules,
                        std::int64_t mostDays) {
    ReplayRecord record;
    record.state = ReplayState::Refused;
    if (run.outcome != ReplayOutcome::Replayed) {
        record.reason = run.why.empty() ? "the replay failed" : run.why;
        record.kind = "limits";
        return record;
    }
    const replay::ReplayVerdict& v = run.verdict;
    // Copied before the checks, so that a refusal carries the replay's figures too; some outcomes
    // below put another pass in place of this one.
    record.pass = v.pass;
    record.passes = v.passes;
    record.playTimeMs = static_cast<std::int64_t>(v.playTimeMs);
    record.keyEvents = v.keyEvents;
    record.keyRate = v.maxKeyEventsPerSecond;
    record.shows = v.shows;
    record.days = v.days;
    record.seed = v.seed;
    record.buildId = v.buildId;
    if (!v.verified) {
        record.reason = v.reason.empty() ? "the replay differs from the recording" : v.reason;
        if (v.pass > 0) record.reason += " (pass " + std::to_string(v.pass) + ")";
        // The reader fills in the rules version only from a proof it could read.
        record.kind = v.rulesVersion == 0                       ? "unreadable"
                      : v.rulesVersion != replay::kRulesVersion ? "version"
                                                                : "replay";
        return record;
    }
    if (v.score != subject.score) {
        record.reason = "the registered score " + std::to_string(subject.score) +
                        " is not the replay's " + std::to_string(v.score);
        record.kind = "score";
        record.pass = v.bestPass;
        return record;
    }
    if (v.claimedBestPass != v.bestPass) {
        record.reason = "the best score was reached at pass " + std::to_string(v.bestPass) +
                        ", not at the claimed " + std::to_string(v.claimedBestPass);
        record.kind = "score";
        record.pass = v.bestPass;
        return record;
    }
    // A negative total is refused here, because the next check looks only at totals above 0.
    if (subject.totalPlayTimeMs < 0) {
        record.reason = "the registration's total play time is not a number";
        record.kind = "time";
        return record;
    }
    // 0: a build that counts no play time (the form's field is then always 0).
    if (subject.totalPlayTimeMs > 0 &&
        record.playTimeMs > subject.totalPlayTimeMs + rules.playTimeSlackMs) {
        // With a total of 60000 ms and the default slack of 1000, a replay of 61000 ms passes and
        // one of 61001 is refused.
        record.reason = "the replay plays " + std::to_string(record.playTimeMs) +
                        " ms, longer than the program ran (" +
                        std::to_string(subject.totalPlayTimeMs) + " ms)";
        record.kind = "time";
        record.pass = v.passes;
        return record;
    }
    record.state = ReplayState::Verified;
    record.pass = v.bestPass;
    std::string flags;
    // Joins several flags with "; ". They leave the state at Verified.
    auto flag = [&](const std::string& text) { flags += (flags.empty() ? "" : "; ") + text; };
    if (record.keyRate > rules.flagKeyEventsPerSecond)
        flag(std::to_string(record.keyRate) + " key events in one second, faster than a hand (" +
             std::to_string(rules.flagKeyEventsPerSecond) + ")");
    if (v.quickDialogFrames > 0)
        flag(std::to_string(v.quickDialogFrames) +
             " frames sooner than 40 ms after a dialog, quicker than a person closes one");
    // With a factor of 3 and a most of 100 days, 300 days are not flagged and 301 are.
    if (mostDays > 0 && record.days > rules.flagDaysFactor * mostDays)
        flag(std::to_string(record.days) + " days, far beyond the most seen (" +
             std::to_string(mostDays) + ")");
    record.flag = flags;
    return record;
}

}  // namespace zavelle::server
