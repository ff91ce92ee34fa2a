// The proof of a registration: the game posts its recording to the path the registration's
// answer named, the server replays it in a capped worker and keeps its own result. The answer
// is one line: "verified" or "refused <reason>", a refusal followed by "kind <word>", which
// the game words in its own language.
#include "app/App.h"
#include "auth/Tokens.h"
#include "proof/ProofJudge.h"
#include "proof/ReplayWorkers.h"
#include "proof/ResultWriter.h"
#include "proof/Tickets.h"
#include "replay/ProofFormat.h"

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

bool App::mostDays(std::int64_t& days, std::string& error) {
    constexpr auto kMaxAge = std::chrono::seconds(5);
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mostDaysMutex_);
    if (!mostDaysKnown_ || now - mostDaysRead_ >= kMaxAge) {
        std::int64_t read = 0;
        if (!store_.mostDaysSeen(config_.gameId, read, error)) return false;
        mostDays_ = read;
        mostDaysRead_ = now;
        mostDaysKnown_ = true;
    }
    days = mostDays_;
    return true;
}

void App::sawDays(std::int64_t days) {
    std::lock_guard<std::mutex> lock(mostDaysMutex_);
    if (mostDaysKnown_ && days > mostDays_) mostDays_ = days;
}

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
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(context.request.body.data()),
        context.request.body.size());
    // A ticketed proof: its ticket is looked at first, and costs no replay when it does not
    // hold. A proof that does not read is the replay's to refuse; one of the format without
    // tickets is read by the replay alone.
    replay::Proof proof;
    std::string unread;
    const replay::ReplayLimits& limits = replayer_->caps().limits;
    const bool read =
        replay::proofFormatVersion(bytes) == replay::kTicketFormatVersion &&
        replay::readProof(bytes, {limits.maxPasses, limits.maxProofBytes}, proof, unread);
    std::optional<TicketClaim> claim;
    ReplayRecord record;
    ReplayRun run;
    if (read && proof.reseed) {
        const FormSigner* signer = formSigner(context);
        if (!signer) return;  // answered
        Member member;
        if (store_.findMember(subject.memberId, member, error) == StoreStatus::Failed) {
            note("database: " + error);
            return answer(context.response, 503, "refused the server is busy", "busy");
        }
        TicketClaim opened;
        std::string why =
            ticketRefusal(*signer, *proof.reseed, subject.receivedAt, member.email, opened);
        if (why.empty() && opened.loginHash.empty()) {
            bool own = false;
            if (!bindTicket(proof.reseed->ticket, opened, subject.memberId, own, error)) {
                note("database: " + error);
                return answer(context.response, 503, "refused the server is busy", "busy");
            }
            if (!own) why = "the ticket is another member's";
        }
        if (why.empty()) {
            claim = opened;
        } else {
            record.state = ReplayState::Refused;
            record.reason = why;
        }
        record.kind = "ticket";
    }
    if (!read || !proof.reseed || claim) {
        run = replayer_->replay(bytes);
        if (run.outcome == ReplayOutcome::Busy) {
            note("proof of registration " + std::to_string(id) + ": replay workers busy");
            return answer(context.response, 503, "refused the server is busy", "busy");
        }
        std::int64_t mostDays = 0;
        if (!this->mostDays(mostDays, error)) {
            note("database: " + error);
            return answer(context.response, 503, "refused the server is busy", "busy");
        }
        ProofRules rules{config_.flagKeyEventsPerSecond, config_.flagDaysFactor};
        record = judgeProof(subject, run, rules, mostDays);
        if (claim && record.state == ReplayState::Verified) {
            std::string why =
                ticketTimeRefusal(*claim, proof, run.verdict.playTimeMs, subject.receivedAt,
                                  config_.ticketSlackSeconds * 1000);
            if (!why.empty()) {
                record.state = ReplayState::Refused;
                record.reason = why;
                record.kind = "time";
                record.flag.clear();
            }
        }
    }
    bool stored = false;
    if (!results_->setReplay(id, hash, record, stored, error)) {
        note("database: " + error);
        return answer(context.response, 503, "refused the server is busy", "busy");
    }
    if (stored && record.state == ReplayState::Verified && record.flag.empty())
        sawDays(record.days);
    std::string noteText = "proof of registration " + std::to_string(id) + ": " +
                           (record.state == ReplayState::Verified ? "verified" : record.reason) +
                           " cpu=" + std::to_string(run.cpuMicroseconds / 1000) +
                           "ms peak=" + std::to_string(run.peakKiB) + "KiB" +
                           (claim ? " ticketed" : "") +
                           (record.flag.empty() ? "" : " flagged: " + record.flag);
    note(noteText);
    // Another post of the link (or a newer link of the registration) came first.
    if (!stored)
        return answer(context.response, 404, "refused the proof link is unknown or used", "link");
    if (subject.verified) topCache_.invalidate();
    if (record.state == ReplayState::Verified) return answer(context.response, 200, "verified");
    answer(context.response, 200, "refused " + record.reason, record.kind);
}

bool App::bindTicket(const std::string& ticket, const TicketClaim& claim, std::int64_t memberId,
                     bool& own, std::string& error) {
    const std::string hash = tokenHash(ticket);
    const std::int64_t now = clock_();
    // Kept as long as a registration made with it may still be judged.
    const std::int64_t keepUntil = claim.expiresAt + config_.proofSeconds;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Token bound;
        switch (store_.findToken(hash, std::string(kTicketKind), now, bound, error)) {
            case StoreStatus::Ok:
                own = bound.memberId && *bound.memberId == memberId;
                return true;
            case StoreStatus::NotFound:
                break;
            default:
                return false;
        }
        // Two registrations binding it at once: the one stored first has it.
        if (store_.addToken(hash, std::string(kTicketKind), memberId, "", now, keepUntil, error)) {
            own = true;
            return true;
        }
    }
    return false;
}

// A seed and a ticket for the game's next start: "ticket T" and "seed N". Nothing is stored.
void App::ticketPost(Context& context) {
    if (!replayer_) return answer(context.response, 404, "no tickets here");
    if (context.form.value("gameid") != std::to_string(config_.gameId))
        return answer(context.response, 404, "no tickets for that game");
    // The last login as the game stores it: Windows-1252, as its registrations send it.
    const std::string login = fromGame(context.form.value("login"));
    if (login.size() > 255) return answer(context.response, 400, "the login is too long");
    const FormSigner* signer = formSigner(context);
    if (!signer) return;  // answered
    std::uint32_t seed = 0;
    const std::string random = newToken();
    for (int i = 0; i < 8; ++i)
        seed = seed << 4 | static_cast<std::uint32_t>(std::stoul(random.substr(i, 1), nullptr, 16));
    const std::string ticket = issueTicket(*signer, seed, clock_(), config_.ticketSeconds, login);
    answer(context.response, 200, "ticket " + ticket + "\nseed " + std::to_string(seed));
}

}  // namespace zavelle::server
