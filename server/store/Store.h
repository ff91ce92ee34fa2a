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
    // f1, f2, f4, f5, f5b, f6, f7, f8, f9, fa, fb, fc, fd, fe, ff, fg, fh, fi.
    std::array<std::string, 18> fields;
};

struct TopEntry {
    std::int64_t rank = 0;
    std::string player;
    std::int64_t score = 0;
    std::int64_t when = 0;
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

    // Store it; `newBest` when it is verified and above the member's earlier verified best.
    bool addRegistration(const RegistrationRecord& record, std::int64_t& id, bool& newBest,
                         std::string& error);
    // Every member's best verified score since `since`, confirmed members only, best first
    // (the earlier on a tie); ranks shared by equal scores.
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
