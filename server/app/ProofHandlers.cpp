// The proof of a registration: the game posts its recording to the path the registration's
// answer named, the server replays it in a capped worker and keeps its own result. The answer
// is one line: "verified" or "refused <reason>", a refusal followed by "kind <word>", which
// the game words in its own language.
#include "app/App.h"
#include "auth/Tokens.h"
#include "proof/ProofJudge.h"
#include "proof/ReplayWorkers.h"
#include "proof/ResultWriter.h"

namespace zavelle::server {

namespace {

void answer(httplib::Response& response, int status, const std::string& line,
            const std::string& kind = "") {
    response.status = status;
    response.set_content(line + "\n" + (kind.empty() ? "" : "kind " + kind + "\n"),
                         "text/plain; charset=us-ascii");
}

}  // namespace

App::~App() = default;

void App::setReplayer(ReplayWorkers* replayer) {
    replayer_ = replayer;
    results_ = replayer ? std::make_unique<ResultWriter>(store_) : nullptr;
}

void App::proofPost(Context& context) {
    if (!replayer_)
        return answer(context.response, 404, "refused proofs are not taken here", "none");
    if (context.request.body.size() > config_.maxProofBytes)
        return answer(context.response, 413, "refused the proof is too large", "limits");
    std::string token = context.request.matches[1];
    std::string hash = tokenHash(token);
    std::string error;
    ProofSubject subject;
    switch (store_.proofSubject(hash, clock_(), subject, error)) {
        case StoreStatus::Ok:
            break;
        case StoreStatus::NotFound:
            note("proof link unknown, used or expired");
            return answer(context.response, 404, "refused the proof link is unknown or used",
                          "link");
        default:
            note("database: " + error);
            return answer(context.response, 503, "refused the server is busy", "busy");
    }
    std::int64_t id = subject.id;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(context.request.body.data());
    ReplayRun run = replayer_->replay({bytes, context.request.body.size()});
    if (run.outcome == ReplayOutcome::Busy) {
        note("proof of registration " + std::to_string(id) + ": replay workers busy");
        return answer(context.response, 503, "refused the server is busy", "busy");
    }
    std::int64_t mostDays = 0;
    if (!store_.mostDaysSeen(config_.gameId, mostDays, error)) {
        note("database: " + error);
        return answer(context.response, 503, "refused the server is busy", "busy");
    }
    ProofRules rules{config_.flagKeyEventsPerSecond, config_.flagDaysFactor};
    ReplayRecord record = judgeProof(subject, run, rules, mostDays);
    bool stored = false;
    if (!results_->setReplay(id, hash, record, stored, error)) {
        note("database: " + error);
        return answer(context.response, 503, "refused the server is busy", "busy");
    }
    std::string noteText = "proof of registration " + std::to_string(id) + ": " +
                           (record.state == ReplayState::Verified ? "verified" : record.reason) +
                           " cpu=" + std::to_string(run.cpuMicroseconds / 1000) +
                           "ms peak=" + std::to_string(run.peakKiB) + "KiB" +
                           (record.flag.empty() ? "" : " flagged: " + record.flag);
    note(noteText);
    // Another post of the link (or a newer link of the registration) came first.
    if (!stored)
        return answer(context.response, 404, "refused the proof link is unknown or used", "link");
    if (subject.verified) topCache_.invalidate();
    if (record.state == ReplayState::Verified) return answer(context.response, 200, "verified");
    answer(context.response, 200, "refused " + record.reason, record.kind);
}

}  // namespace zavelle::server
