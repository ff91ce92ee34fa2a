#pragma once
// What the server keeps: members, accepted builds, registrations, one-time tokens and daily
// counters. Every operation is one statement or one transaction on a pooled connection;
// times are Unix seconds.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/Database.h"

namespace zavelle::server {

enum class StoreStatus { Ok, NotFound, Exists, Failed };

struct Member {
    std::int64_t id = 0;
    std::string email;
    std::string displayName;
    std::string passwordHash;
    bool confirmed = false;
    std::string language;
    std::int64_t createdAt = 0;
    std::string nameKey;  // displayNameKey() of a confirmed member's name; empty: none
};

// One registration as it is stored: the decoded fields (UTF-8, f3 the password left out)
// and the server's judgement.
struct RegistrationRecord {
    std::int64_t memberId = 0;
    std::int64_t receivedAt = 0;
    std::string clientAddress;
    std::int64_t gameId = 0;
    std::int64_t score = 0;
    bool verified = false;
    std::string reason;
    // The same registration sent again has the same key and is stored once.
    std::string contentKey;
    // The hash of its proof link's token (none when empty), valid until `proofExpiresAt`. A
    // registration sent again before its proof gets the new link in place of the old.
    std::string proofToken;
    std::int64_t proofExpiresAt = 0;
    // f1, f2, f4, f5, f5b, f6, f7, f8, f9, fa, fb, fc, fd, fe, ff, fg, fh, fi.
    std::array<std::string, 18> fields;
};

struct TopEntry {
    std::int64_t rank = 0;
    std::string player;
    std::int64_t score = 0;
    std::int64_t when = 0;
    bool verified = false;  // replayed by the server; unverified ones are listed after them
};

// What the server's replay of a registration's proof found (`ReplayState`).
enum class ReplayState : int { None = 0, Verified = 1, Refused = 2 };

// The outcome of storing a registration.
struct StoredRegistration {
    std::int64_t id = 0;
    int replyCode = 0;      // the answer given (again, for a registration sent again)
    bool repeated = false;  // it was stored before
    ReplayState replay = ReplayState::None;
};

// A registration as its proof is judged against it.
struct ProofSubject {
    std::int64_t id = 0;
    std::int64_t memberId = 0;
    std::int64_t receivedAt = 0;
    std::int64_t score = 0;
    bool verified = false;  // the form's checks passed (it may be listed)
    std::int64_t totalPlayTimeMs = -1;  // f5b, -1 when not a number
    ReplayState replay = ReplayState::None;
};

// What the replay found, stored with the registration.
struct ReplayRecord {
    ReplayState state = ReplayState::Refused;
    std::string reason;
    std::int64_t pass = 0;
    std::int64_t passes = 0;
    std::int64_t playTimeMs = 0;
    std::int64_t keyEvents = 0;
    std::int64_t keyRate = 0;  // the most key events in one second
    std::int64_t shows = 0;
    std::int64_t days = 0;
    std::int64_t seed = 0;
    std::string buildId;
    std::string flag;  // why an operator should look at it; empty when nothing stands out
    // What kind of refusal, for the game's answer ("unreadable", "version", "replay", "score",
    // "time", "limits", "ticket"); not stored.
    std::string kind;
};

// A flagged registration, for the operator.
struct FlaggedRegistration {
    std::int64_t id = 0;
    std::int64_t receivedAt = 0;
    std::string email;
    std::int64_t score = 0;
    ReplayRecord replay;
    bool removed = false;
};

struct PlayerStanding {
    std::optional<std::int64_t> best;                           // the best listed score, if any
    std::int64_t rank = 0;                                      // 0 without one
    std::vector<std::pair<std::int64_t, std::int64_t>> scores;  // (score, when), newest first
};

struct Token {
    std::optional<std::int64_t> memberId;
    std::string payload;
    std::int64_t expiresAt = 0;
};

class Store {
  public:
    explicit Store(Database& database) : database_(database) {}

    bool ping(std::string& error);

    StoreStatus addMember(const Member& member, const std::string& emailKey, std::int64_t& id,
                          std::string& error);
    StoreStatus findMemberByKey(const std::string& emailKey, Member& out, std::string& error);
    StoreStatus findMember(std::int64_t id, Member& out, std::string& error);
    bool setPassword(std::int64_t memberId, const std::string& hash, std::string& error);
    // Confirmed, with the password and display name chosen in the sign-up being confirmed.
    bool confirmMember(std::int64_t memberId, const std::string& hash,
                       const std::string& displayName, const std::string& nameKey,
                       std::string& error);
    // Whether another member than `memberId` has the name key.
    bool nameTaken(const std::string& nameKey, std::int64_t memberId, bool& taken,
                   std::string& error);
    // Give confirmed members who have none (from before name keys) the key `keyOf` makes of
    // their name, unless another member has it already; `filled` of them got one.
    bool fillNameKeys(const std::function<std::string(const std::string&)>& keyOf, int& filled,
                      std::string& error);
    // Every member (no password hashes) and every accepted build, in order, to `each`.
    bool exportMembers(const std::function<void(const Rows&, std::size_t)>& each,
                       std::string& error);
    bool exportBuilds(const std::function<void(const Rows&, std::size_t)>& each,
                      std::string& error);

    // `known` is true when the build was accepted before (its label is kept).
    bool acceptBuild(std::uint32_t checksum, std::uint32_t size, const std::string& label,
                     std::int64_t now, bool& known, std::string& error);
    bool isAcceptedBuild(std::uint32_t checksum, std::uint32_t size, bool& accepted,
                         std::string& error);

    // Store it once: a registration with the content key of a stored one is not stored again
    // and gets the stored one's answer. The answer code is 0 for a score above every earlier
    // score of the member, whatever their judgement, else 1: it tells nothing of the checks.
    bool addRegistration(const RegistrationRecord& record, StoredRegistration& out,
                         std::string& error);
    // The registration whose live proof link has this token hash, not judged by a replay.
    StoreStatus proofSubject(const std::string& tokenHash, std::int64_t now, ProofSubject& out,
                             std::string& error);
    // The replay's result, kept only while the link is the registration's and no replay has
    // judged it: the link is used up with it. `stored` false otherwise.
    bool setReplay(std::int64_t id, const std::string& tokenHash, const ReplayRecord& record,
                   bool& stored, std::string& error);
    // Several in one transaction: each gets `stored`, or all get `ok` false and the error.
    struct ReplayWrite {
        std::int64_t id = 0;
        std::string tokenHash;
        ReplayRecord record;
        bool ok = false, stored = false, finished = false;
        std::string error;
    };
    void setReplays(const std::vector<ReplayWrite*>& writes);
    // The most days of a verified, unflagged game so far (0 for none).
    bool mostDaysSeen(std::int64_t gameId, std::int64_t& days, std::string& error);
    bool flaggedRegistrations(std::vector<FlaggedRegistration>& out, std::string& error);
    // Operator actions, each logged in operator_actions in the same transaction.
    StoreStatus removeRegistration(std::int64_t id, const std::string& reason, std::int64_t now,
                                   std::string& error);
    StoreStatus banMember(const std::string& emailKey, const std::string& reason,
                          std::int64_t now, std::string& error);
    struct OperatorAction {
        std::int64_t at = 0;
        std::string action, subject, reason;
    };
    bool operatorActions(std::vector<OperatorAction>& out, std::string& error);
    // Every member's best listed score since `since`, confirmed members that are not banned,
    // registrations not removed and no refused proof: the replay-verified best first, then
    // the unverified (no proof), each best first (the earlier on a tie); ranks shared by
    // equal scores of the same kind.
    bool topList(std::int64_t gameId, std::int64_t since, int limit, std::vector<TopEntry>& out,
                 std::string& error);
    bool playerStanding(std::int64_t memberId, std::int64_t gameId, int limit, PlayerStanding& out,
                        std::string& error);
    // Every stored registration in order, to `each`.
    bool exportRegistrations(const std::function<void(const Rows&, std::size_t)>& each,
                             std::string& error);

    bool addToken(const std::string& hash, const std::string& kind,
                  std::optional<std::int64_t> memberId, const std::string& payload,
                  std::int64_t now, std::int64_t expiresAt, std::string& error);
    // A live token of that kind, marked used in the same step: a second use finds nothing.
    StoreStatus useToken(const std::string& hash, const std::string& kind, std::int64_t now,
                         Token& out, std::string& error);
    // A live token, left as it is (sessions).
    StoreStatus findToken(const std::string& hash, const std::string& kind, std::int64_t now,
                          Token& out, std::string& error);
    bool removeToken(const std::string& hash, std::string& error);
    bool removeMemberTokens(std::int64_t memberId, const std::string& kind, std::string& error);
    // Mark a signed (unstored) token used: Ok the first time, Exists after.
    StoreStatus useOnce(const std::string& hash, const std::string& kind, std::int64_t now,
                        std::int64_t expiresAt, std::string& error);

    // Failed logins of a subject (an account or an address) since `since`: their number and
    // the time of the last (0, 0 for none).
    bool loginFailures(const std::string& subject, std::int64_t since, std::int64_t& failures,
                       std::int64_t& lastAt, std::string& error);
    // One more; the count starts again when the last was before `since`.
    bool addLoginFailure(const std::string& subject, std::int64_t now, std::int64_t since,
                         std::string& error);
    bool clearLoginFailures(const std::string& subject, std::string& error);

    // The secret named so: the one kept, or `fresh` kept now if there is none yet (several
    // servers starting at once all get the same).
    bool secret(const std::string& name, const std::string& fresh, std::string& out,
                std::string& error);

    // Count one more use of each (kind, subject) today; when any would go above its limit,
    // none is counted and `allowed` is false.
    struct Count {
        std::string kind;
        std::string subject;
        std::int64_t limit;
    };
    bool countToday(std::int64_t day, const std::vector<Count>& counts, bool& allowed,
                    std::string& error);

    // Drop tokens that expired and counters of past days.
    bool cleanUp(std::int64_t now, std::int64_t today, std::string& error);

  private:
    Database& database_;
};

}  // namespace zavelle::server
