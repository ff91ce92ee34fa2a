/*
 * Reads and writes the server's members, tokens, registrations, replay results and counters
 * through named SQL statements. The methods share database_ and take a connection from it, with
 * true to write and false to read; where several statements must hold together they open a
 * Transaction, and leaving it without a commit undoes the work. Outcomes such as "exists" or "not
 * found" are read from whether a statement gave a row, often through RETURNING. The order of the
 * values passed must follow $1, $2 and so on, and the column order of a query must match the
 * indexes used by the code that reads it.
 */
#include "store/Store.h"

namespace zavelle::server {

namespace {

// Every statement the server runs on its data.
const Statement kPing = {"ping", "SELECT 1"};
// When the email_key is already there, DO NOTHING makes RETURNING give no row, which addMember
// reads as a duplicate. The clause names email_key alone, so a clash on name_key comes back as an
// error of the statement.
const Statement kAddMember = {
    "member_add",
    "INSERT INTO members (email, email_key, display_name, password_hash, confirmed, language, "
    "created_at, name_key) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
    "ON CONFLICT (email_key) DO NOTHING RETURNING id"};
const Statement kMemberByKey = {
    "member_by_key",
    "SELECT id, email, display_name, password_hash, confirmed, language, created_at "
    "FROM members WHERE email_key = $1"};
const Statement kMemberById = {
    "member_by_id",
    "SELECT id, email, display_name, password_hash, confirmed, language, created_at "
    "FROM members WHERE id = $1"};
const Statement kSetPassword = {"member_password",
                                "UPDATE members SET password_hash = $2 WHERE id = $1"};
// Confirmation, password, name and key change in one statement, so a clash on the unique name_key
// leaves the member as it was.
const Statement kConfirm = {
    "member_confirm",
    "UPDATE members SET confirmed = 1, password_hash = $2, display_name = $3, name_key = $4 "
    "WHERE id = $1"};
// The id test leaves out the asking member, whose own name is no clash.
const Statement kNameTaken = {"member_name_taken",
                              "SELECT 1 FROM members WHERE name_key = $1 AND id <> $2"};
const Statement kWithoutNameKey = {
    "members_without_name_key",
    "SELECT id, display_name FROM members WHERE name_key IS NULL AND confirmed = 1 ORDER BY id"};
// Fills the key just where it is still NULL and nobody holds the same one. A clash then gives no
// row instead of an error from the unique index.
const Statement kFillNameKey = {
    "member_fill_name_key",
    "UPDATE members SET name_key = $2 WHERE id = $1 AND name_key IS NULL AND NOT EXISTS "
    "(SELECT 1 FROM members WHERE name_key = $2) RETURNING id"};
// Pages by the last id seen and not by an offset, so rows removed between two pages do not shift
// the ones that follow.
const Statement kExportMembers = {
    "members_export",
    "SELECT id, email, display_name, confirmed, language, created_at FROM members "
    "WHERE id > $1 ORDER BY id LIMIT 1000"};
const Statement kExportBuilds = {
    "builds_export", "SELECT checksum, size, label, accepted_at FROM builds ORDER BY accepted_at, "
                     "checksum, size"};
// The row goes in as already used, with $3 as both created_at and used_at. It is a mark and not a
// usable token: kUseToken and kFindToken ask for used_at IS NULL and pass it over.
const Statement kUseOnce = {
    "token_use_once",
    "INSERT INTO tokens (token_hash, kind, member_id, payload, created_at, expires_at, used_at) "
    "VALUES ($1, $2, NULL, '', $3, $4, $3) ON CONFLICT (token_hash) DO NOTHING "
    "RETURNING token_hash"};
const Statement kLoginFailures = {
    "login_failures",
    "SELECT failures, last_at FROM login_failures WHERE subject = $1 AND last_at >= $2"};
// The count starts again at 1 when the last failure is older than $3. With $3 at 1000, a row of 4
// failures last seen at 900 becomes 1, and one last seen at 1000 becomes 5. The limit agrees with
// kLoginFailures, which still counts a row at exactly that time. One statement does the reading
// and the adding, so two failures at the same moment are both counted.
const Statement kAddLoginFailure = {
    "login_failure_add",
    "INSERT INTO login_failures (subject, failures, last_at) VALUES ($1, 1, $2) "
    "ON CONFLICT (subject) DO UPDATE SET failures = CASE WHEN login_failures.last_at < $3 "
    "THEN 1 ELSE login_failures.failures + 1 END, last_at = $2"};
const Statement kClearLoginFailures = {"login_failure_clear",
                                       "DELETE FROM login_failures WHERE subject = $1"};
const Statement kOldLoginFailures = {"login_failure_expire",
                                     "DELETE FROM login_failures WHERE last_at < $1"};
const Statement kKeepSecret = {
    "secret_keep",
    "INSERT INTO server_secrets (name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING"};
const Statement kSecret = {"secret_read", "SELECT value FROM server_secrets WHERE name = $1"};

const Statement kAcceptBuild = {
    "build_accept",
    "INSERT INTO builds (checksum, size, label, accepted_at) VALUES ($1, $2, $3, $4) "
    "ON CONFLICT (checksum, size) DO NOTHING RETURNING checksum"};
const Statement kIsBuild = {"build_known",
                            "SELECT 1 FROM builds WHERE checksum = $1 AND size = $2"};

const Statement kMemberBest = {
    "member_best",
    "SELECT MAX(score) FROM registrations WHERE member_id = $1 AND game_id = $2 AND verified = 1 "
    "AND removed = 0 AND replay <> 2"};
// Takes in unverified and removed rows as well, and ABS because a score may be stored negative. It
// serves the choice of the reply code, while kMemberBest serves the player's standing.
const Statement kMemberBestAny = {
    "member_best_any",
    "SELECT MAX(ABS(score)) FROM registrations WHERE member_id = $1 AND game_id = $2"};
const Statement kByContent = {
    "registration_by_content",
    "SELECT id, reply_code, replay FROM registrations WHERE content_key = $1"};
const Statement kAddRegistration = {
    "registration_add",
    "INSERT INTO registrations (member_id, received_at, client_address, game_id, score, "
    "verified, reason, f1_user_name, f2_game_id, f4_score, f5_play_time_at_best, "
    "f5b_total_play_time, f6_machine_speed, f7_system, f8_checksum, f9_size, "
    "fa_score_and_login, fb_score_plus_size, fc_computer_id, fd_reserved, fe_guard_word1, "
    "ff_guard_word2, fg_reserved_text1, fh_reserved_text2, fi_reserved_text3, content_key, "
    "reply_code, proof_token, proof_expires) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, "
    "$11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22, $23, $24, $25, $26, $27, $28, "
    "$29) ON CONFLICT (content_key) DO NOTHING RETURNING id"};
// The test on replay keeps a registration whose replay result is already stored from getting a new
// token.
const Statement kRenewProofToken = {
    "registration_proof_renew",
    "UPDATE registrations SET proof_token = $2, proof_expires = $3 WHERE id = $1 AND replay = 0"};
const Statement kProofSubject = {
    "registration_proof_subject",
    "SELECT id, member_id, received_at, score, verified, f5b_total_play_time, replay "
    "FROM registrations WHERE proof_token = $1 AND proof_expires > $2 AND replay = 0"};
// Matches while no result is stored and the token is still the one the caller holds, then clears
// the token. A result is therefore stored once: a second write, or one whose token was renewed
// meanwhile, gets no row.
const Statement kSetReplay = {
    "registration_replay",
    "UPDATE registrations SET replay = $2, replay_reason = $3, replay_pass = $4, passes = $5, "
    "play_time_ms = $6, key_events = $7, key_rate = $8, shows = $9, days = $10, seed = $11, "
    "build_id = $12, flag = $13, proof_token = NULL WHERE id = $1 AND replay = 0 "
    "AND proof_token = $14 RETURNING id"};
// Flagged and removed registrations are left out, so that they cannot raise the highest number of
// days.
const Statement kMostDays = {
    "registration_most_days",
    "SELECT MAX(days) FROM registrations WHERE game_id = $1 AND replay = 1 AND flag = '' "
    "AND removed = 0"};
const Statement kFlagged = {
    "registration_flagged",
    "SELECT r.id, r.received_at, m.email, r.score, r.replay, r.replay_reason, r.replay_pass, "
    "r.passes, r.play_time_ms, r.key_events, r.key_rate, r.shows, r.days, r.seed, r.build_id, "
    "r.flag, r.removed FROM registrations r JOIN members m ON m.id = r.member_id "
    "WHERE r.flag <> '' ORDER BY r.id"};
const Statement kRemoveRegistration = {
    "registration_remove", "UPDATE registrations SET removed = 1 WHERE id = $1 RETURNING id"};
const Statement kBanMember = {
    "member_ban", "UPDATE members SET banned = 1 WHERE email_key = $1 RETURNING id, email"};
const Statement kLogAction = {
    "operator_log",
    "INSERT INTO operator_actions (at, action, subject, reason) VALUES ($1, $2, $3, $4)"};
const Statement kActions = {
    "operator_actions", "SELECT at, action, subject, reason FROM operator_actions ORDER BY id"};
// One row for each member and kind (replay-verified, unverified) with the best score and when
// it was first reached.
const Statement kTopList = {
    "top_list",
    "SELECT m.display_name, b.replayed, b.best, "
    "(SELECT MIN(r.received_at) FROM registrations r WHERE r.member_id = b.member_id "
    "AND r.game_id = $1 AND r.verified = 1 AND r.removed = 0 AND r.replay = b.replayed "
    "AND r.received_at >= $2 AND r.score = b.best) AS reached "
    "FROM (SELECT member_id, replay AS replayed, MAX(score) AS best FROM registrations "
    "WHERE game_id = $1 AND verified = 1 AND removed = 0 AND replay IN (0, 1) "
    "AND received_at >= $2 GROUP BY member_id, replay) b "
    "JOIN members m ON m.id = b.member_id WHERE m.confirmed = 1 AND m.banned = 0 "
    "ORDER BY b.replayed DESC, b.best DESC, reached ASC, m.id ASC LIMIT $3"};
const Statement kPlayerScores = {
    "player_scores",
    "SELECT score, received_at FROM registrations WHERE member_id = $1 AND game_id = $2 "
    "AND verified = 1 AND removed = 0 AND replay <> 2 ORDER BY received_at DESC, id DESC "
    "LIMIT $3"};
// Takes the best of each member first and then counts, so a rival with three higher scores counts
// once. The comparison is strict, so members with equal bests do not push each other down.
const Statement kPlayersAbove = {
    "players_above",
    "SELECT COUNT(*) FROM (SELECT r.member_id, MAX(r.score) AS best FROM registrations r "
    "JOIN members m ON m.id = r.member_id WHERE r.game_id = $1 AND r.verified = 1 "
    "AND r.removed = 0 AND r.replay <> 2 AND m.confirmed = 1 AND m.banned = 0 "
    "GROUP BY r.member_id) b WHERE b.best > $2"};
const Statement kExport = {
    "registrations_export",
    "SELECT r.id, r.received_at, m.email, r.client_address, r.game_id, r.score, r.verified, "
    "r.reason, r.f1_user_name, r.f2_game_id, r.f4_score, r.f5_play_time_at_best, "
    "r.f5b_total_play_time, r.f6_machine_speed, r.f7_system, r.f8_checksum, r.f9_size, "
    "r.fa_score_and_login, r.fb_score_plus_size, r.fc_computer_id, r.fd_reserved, "
    "r.fe_guard_word1, r.ff_guard_word2, r.fg_reserved_text1, r.fh_reserved_text2, "
    "r.fi_reserved_text3 FROM registrations r JOIN members m ON m.id = r.member_id "
    "WHERE r.id > $1 ORDER BY r.id LIMIT 1000"};

const Statement kAddToken = {
    "token_add",
    "INSERT INTO tokens (token_hash, kind, member_id, payload, created_at, expires_at) "
    "VALUES ($1, $2, $3, $4, $5, $6)"};
// Tests and marks in one UPDATE. Of two requests that bring the same token at once, one gets the
// row and the other finds used_at already set.
const Statement kUseToken = {
    "token_use",
    "UPDATE tokens SET used_at = $3 WHERE token_hash = $1 AND kind = $2 AND used_at IS NULL "
    "AND expires_at > $3 RETURNING member_id, payload, expires_at"};
const Statement kFindToken = {
    "token_find",
    "SELECT member_id, payload, expires_at FROM tokens WHERE token_hash = $1 AND kind = $2 "
    "AND used_at IS NULL AND expires_at > $3"};
const Statement kRemoveToken = {"token_remove", "DELETE FROM tokens WHERE token_hash = $1"};
const Statement kRemoveMemberTokens = {"token_remove_member",
                                       "DELETE FROM tokens WHERE member_id = $1 AND kind = $2"};
const Statement kExpireTokens = {"token_expire", "DELETE FROM tokens WHERE expires_at <= $1"};

// A new row starts at 1 and an existing one grows by 1; RETURNING gives the new count in both
// cases, so no separate read is needed that another request could slip in front of.
const Statement kCount = {
    "count_today",
    "INSERT INTO daily_counts (day, kind, subject, count) VALUES ($1, $2, $3, 1) "
    "ON CONFLICT (day, kind, subject) DO UPDATE SET count = daily_counts.count + 1 "
    "RETURNING count"};
const Statement kOldCounts = {"count_expire", "DELETE FROM daily_counts WHERE day < $1"};

// Serves both kMemberByKey and kMemberById, so their column lists must stay alike and in this
// order. Without a row, out is left untouched. The name key is not among the columns, so
// out.nameKey keeps what the caller had there.
StoreStatus readMember(const Rows& rows, Member& out) {
    if (rows.empty()) return StoreStatus::NotFound;
    out.id = rows.integer(0, 0);
    out.email = rows.text(0, 1);
    out.displayName = rows.text(0, 2);
    out.passwordHash = rows.text(0, 3);
    out.confirmed = rows.integer(0, 4) != 0;
    out.language = rows.text(0, 5);
    out.createdAt = rows.integer(0, 6);
    return StoreStatus::Ok;
}

// Shared by kUseToken and kFindToken, which give the same three columns. A NULL member_id, stored
// for a token that belongs to no member, becomes an empty optional and not a member 0.
StoreStatus readToken(const Rows& rows, Token& out) {
    if (rows.empty()) return StoreStatus::NotFound;
    out.memberId = rows.isNull(0, 0) ? std::nullopt : std::optional(rows.integer(0, 0));
    out.payload = rows.text(0, 1);
    out.expiresAt = rows.integer(0, 2);
    return StoreStatus::Ok;
}

}  // namespace

bool Store::ping(std::string& error) {
    auto connection = database_.acquire(false);
    Rows rows;
    return connection->run(kPing, {}, &rows, error);
}

// The id is set on Ok alone; on Exists the caller has to look the member up by key.
StoreStatus Store::addMember(const Member& member, const std::string& emailKey, std::int64_t& id,
                             std::string& error) {
    auto connection = database_.acquire(true);
    Rows rows;
    // An empty name key is stored as NULL: the unique index admits many NULLs but a single empty
    // string, so a second member without a key would otherwise be refused.
    if (!connection->run(
            kAddMember,
            {member.email, emailKey, member.displayName, member.passwordHash,
             std::int64_t{member.confirmed ? 1 : 0}, member.language, member.createdAt,
             member.nameKey.empty() ? Value() : Value(member.nameKey)},
            &rows, error))
        return StoreStatus::Failed;
    if (rows.empty()) return StoreStatus::Exists;
    id = rows.integer(0, 0);
    return StoreStatus::Ok;
}

StoreStatus Store::findMemberByKey(const std::string& emailKey, Member& out, std::string& error) {
    auto connection = database_.acquire(false);
    Rows rows;
    if (!connection->run(kMemberByKey, {emailKey}, &rows, error)) return StoreStatus::Failed;
    return readMember(rows, out);
}

StoreStatus Store::findMember(std::int64_t id, Member& out, std::string& error) {
    auto connection = database_.acquire(false);
    Rows rows;
    if (!connection->run(kMemberById, {id}, &rows, error)) return StoreStatus::Failed;
    return readMember(rows, out);
}

// An UPDATE that matches no row is no error, so true does not prove that the member exists. The
// same holds for confirmMember.
bool Store::setPassword(std::int64_t memberId, const std::string& hash, std::string& error) {
    auto connection = database_.acquire(true);
    return connection->run(kSetPassword, {memberId, hash}, nullptr, error);
}

bool Store::confirmMember(std::int64_t memberId, const std::string& hash,
                          const std::string& displayName, const std::string& nameKey,
                          std::string& error) {
    auto connection = database_.acquire(true);
    return connection->run(kConfirm,
                           {memberId, hash, displayName,
                            nameKey.empty() ? Value() : Value(nameKey)},
                           nullptr, error);
}

// The answer can be outdated by the time the name is written; the unique index on name_key has the
// last word in confirmMember.
bool Store::nameTaken(const std::string& nameKey, std::int64_t memberId, bool& taken,
                      std::string& error) {
    auto connection = database_.acquire(false);
    Rows rows;
    if (!connection->run(kNameTaken, {nameKey, memberId}, &rows, error)) return false;
    taken = !rows.empty();
    return true;
}

// Gives a key to confirmed members who have none. Rows come in id order, so of two names that
// yield the same key the lower id gets it. It can be run again: members already filled are no
// longer listed, and those whose name gave an empty key or a clash are tried anew.
bool Store::fillNameKeys(const std::function<std::string(const std::string&)>& keyOf,
                         int& filled, std::string& error) {
    filled = 0;
    Rows rows;
    {
        // The inner scope lets go of the read connection before keyOf runs and write connections
        // are taken.
        auto connection = database_.acquire(false);
        if (!connection->run(kWithoutNameKey, {}, &rows, error)) return false;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string key = keyOf(rows.text(i, 1));
        if (key.empty()) continue;
        // Taken anew for each member, so each key is stored on its own and an error keeps the ones
        // filled before it.
        auto connection = database_.acquire(true);
        Rows updated;
        // A name that reads like an earlier member's keeps no key (it stays as it is).
        if (!connection->run(kFillNameKey, {rows.integer(i, 0), key}, &updated, error))
            return false;
        filled += updated.empty() ? 0 : 1;
    }
    return true;
}

// Hands the members over in pages of up to 1000, with no connection held while the callback runs.
// It stops at an empty page, so exactly 1000 members take two queries. The pages are separate
// reads and not one snapshot: a change made during the export may show in later pages.
bool Store::exportMembers(const std::function<void(const Rows&, std::size_t)>& each,
                          std::string& error) {
    std::int64_t after = 0;
    for (;;) {
        Rows rows;
        {
            auto connection = database_.acquire(false);
            if (!connection->run(kExportMembers, {after}, &rows, error)) return false;
        }
        if (rows.empty()) return true;
        for (std::size_t i = 0; i < rows.size(); ++i) each(rows, i);
        // Works because the query sorts by id and has it as column 0: after a page that ends with
        // id 1040, the next one starts at the first id above 1040.
        after = rows.integer(rows.size() - 1, 0);
    }
}

// Comes as one query without pages, and the connection stays held while the callback runs.
bool Store::exportBuilds(const std::function<void(const Rows&, std::size_t)>& each,
                         std::string& error) {
    auto connection = database_.acquire(false);
    Rows rows;
    if (!connection->run(kExportBuilds, {}, &rows, error)) return false;
    for (std::size_t i = 0; i < rows.size(); ++i) each(rows, i);
    return true;
}

// Ok for the first caller with this hash and Exists for later ones, until cleanUp deletes the row
// once expiresAt has passed. So expiresAt must not lie before the time up to which a repeat has to
// be noticed.
StoreStatus Store::useOnce(const std::string& hash, const std::string& kind, std::int64_t now,
                           std::int64_t expiresAt, std::string& error) {
    auto connection = database_.acquire(true);
    Rows rows;
    if (!connection->run(kUseOnce, {hash, kind, now, expiresAt}, &rows, error))
        return StoreStatus::Failed;
    return rows.empty() ? StoreStatus::Exists : StoreStatus::Ok;
}

// A subject without a row, or whose last failure lies before since, reads as 0 failures at time 0.
// The old row itself stays until the next failure resets it or cleanUp deletes it.
bool Store::loginFailures(const std::string& subject, std::int64_t since, std::int64_t& failures,
                          std::int64_t& lastAt, std::string& error) {
    auto connection = database_.acquire(false);
    Rows rows;
    if (!connection->run(kLoginFailures, {subject, since}, &rows, error)) return false;
    failures = rows.empty() ? 0 : rows.integer(0, 0);
    lastAt = rows.empty() ? 0 : rows.integer(0, 1);
    return true;
}

bool Store::addLoginFailure(const std::string& subject, std::int64_t now, std::int64_t since,
                            std::string& error) {
    auto connection = database_.acquire(true);
    return connection->run(kAddLoginFailure, {subject, now, since}, nullptr, error);
}

bool Store::clearLoginFailures(const std::string& subject, std::string& error) {
    auto connection = database_.acquire(true);
    return connection->run(kClearLoginFailures, {subject}, nullptr, error);
}

// Offers the fresh value and then reads back what is stored. The insert does nothing when the name
// already has a value, so processes that start together with different fresh values all end up
// with the one stored first. The caller must use out and not fresh.
bool Store::secret(const std::string& name, const std::string& fresh, std::string& out,
                   std::string& error) {
    auto connection = database_.acquire(true);
    Rows rows;
    if (!connection->run(kKeepSecret, {name, fresh}, nullptr, error) ||
        !connection->run(kSecret, {name}, &rows, error))
        return false;
    if (rows.empty()) {
        error = "the secret " + name + " was not kept";
        return false;
    }
    out = rows.text(0, 0);
    return true;
}

// known tells that the pair of checksum and size was there before; its first label and time then
// stay as they were.
bool Store::acceptBuild(std::uint32_t checksum, std::uint32_t size, const std::string& label,
                        std::int64_t now, bool& known, std::string& error) {
    auto connection = database_.acquire(true);
    Rows rows;
    // Widened to 64 bits because a 32-bit unsigned value such as 4294967295 does not fit a signed
    // 32-bit integer.
    if (!connection->run(kAcceptBuild, {std::int64_t{checksum}, std::int64_t{size}, label, now},
                         &rows, error))
        return false;
    known = rows.empty();
    return true;
}

bool Store::isAcceptedBuild(std::uint32_t checksum, std::uint32_t size, bool& accepted,
                            std::string& error) {
    auto connection = database_.acquire(false);
    Rows rows;
    if (!connection->run(kIsBuild, {std::int64_t{checksum}, std::int64_t{size}}, &rows, error))
        return false;
    accepted = !rows.empty();
    return true;
}

// Stores a registration once by its content key and settles the reply code. A repeat gets the id,
// code and replay state stored the first time, so sending it again does not change the answer. A
// new one gets 0 if it beats the member's best for that game and 1 if not. Lookup, comparison and
// insert share one write transaction, and out counts just when true is returned.
bool Store::addRegistration(const RegistrationRecord& record, StoredRegistration& out,
                            std::string& error) {
    auto connection = database_.acquire(true);
    Transaction transaction(*connection);
    if (!transaction.begin(true, error)) return false;
    out = StoredRegistration();
    auto readStored = [&](const Rows& rows) {
        out.id = rows.integer(0, 0);
        out.replyCode = static_cast<int>(rows.integer(0, 1));
        out.replay = static_cast<ReplayState>(rows.integer(0, 2));
        out.repeated = true;
    };
    // Without a key (a caller that has none) nothing is matched.
    Value key = record.contentKey.empty() ? Value() : Value(record.contentKey);
    // An empty key became NULL, and in SQL a comparison with NULL is not true, so this finds
    // nothing. The unique index admits many NULLs too, so registrations without a key are stored
    // as new ones.
    Rows stored;
    if (!connection->run(kByContent, {key}, &stored, error)) return false;
    Value token = record.proofToken.empty() ? Value() : Value(record.proofToken);
    // Succeeds without doing anything when a replay result is already stored or the caller brought
    // no token. Otherwise the new token replaces the stored one, and a proof still under way with
    // the old token will no longer match in setReplays. It reads out, so readStored has to run
    // first.
    auto renewToken = [&] {
        return out.replay != ReplayState::None || record.proofToken.empty() ||
               connection->run(kRenewProofToken, {out.id, token, record.proofExpiresAt}, nullptr,
                               error);
    };
    if (!stored.empty()) {
        readStored(stored);
        return renewToken() && transaction.commit(error);
    }
    // Read before the insert: afterwards the new row would count towards its own best, and no
    // claim could be higher than it.
    Rows best;
    if (!connection->run(kMemberBestAny, {record.memberId, record.gameId}, &best, error))
        return false;
    // A tampered score travels negative: it is answered as its size would be.
    std::int64_t claimed = record.score < 0 ? -record.score : record.score;
    // MAX over no rows is NULL, so a first registration gets 0. With a best of 500, a claim of 501
    // gets 0, 500 gets 1, and -700 counts as 700 and gets 0.
    out.replyCode = (best.isNull(0, 0) || claimed > best.integer(0, 0)) ? 0 : 1;
    // Must follow the column list of kAddRegistration: these seven are $1 to $7, the fields are $8
    // to $25, and the four pushed after them are $26 to $29. So record.fields has to hold 18
    // texts, in the order from f1_user_name to fi_reserved_text3.
    std::vector<Value> values = {record.memberId, record.receivedAt, record.clientAddress,
                                 record.gameId,   record.score,      std::int64_t{record.verified},
                                 record.reason};
    for (const std::string& field : record.fields) values.emplace_back(field);
    values.push_back(key);
    values.emplace_back(std::int64_t{out.replyCode});
    values.push_back(token);
    values.emplace_back(record.proofExpiresAt);
    Rows inserted;
    if (!connection->run(kAddRegistration, values, &inserted, error)) return false;
    // On SQLite the write lock held since begin keeps other writers out, so this path matters for
    // PostgreSQL, where two transactions can both miss the row in the first lookup. The reply code
    // worked out above is then replaced by the stored one.
    if (inserted.empty()) {
        // The same registration, stored by another request meanwhile.
        if (!connection->run(kByContent, {key}, &stored, error)) return false;
        if (stored.empty()) {
            error = "a registration of the same content is neither stored nor new";
            return false;
        }
        readStored(stored);
        return renewToken() && transaction.commit(error);
    }
    out.id = inserted.integer(0, 0);
    return transaction.commit(error);
}

// Finds the registration that a proof token belongs to, while it has no replay result. The expiry
// must be later than now: a token that expires at 1000 is no longer found at 1000. An unknown,
// expired or spent token gives the same NotFound.
StoreStatus Store::proofSubject(const std::string& tokenHash, std::int64_t now, ProofSubject& out,
                                std::string& error) {
    auto connection = database_.acquire(false);
    Rows rows;
    if (!connection->run(kProofSubject, {tokenHash, now}, &rows, error))
        return StoreStatus::Failed;
    if (rows.empty()) return StoreStatus::NotFound;
    out.id = rows.integer(0, 0);
    out.memberId = rows.integer(0, 1);
    out.receivedAt = rows.integer(0, 2);
    out.score = rows.integer(0, 3);
    out.verified = rows.integer(0, 4) != 0;
    std::string total = rows.text(0, 5);
    // The play time was stored as received text, so it may hold anything. -1 stands for no usable
    // number: empty text, more than ten characters, or a character that is no digit, as in "-5".
    // Ten digits reach 9999999999 at most, which fits long long, so std::stoll cannot throw here.
    out.totalPlayTimeMs = -1;
    if (!total.empty() && total.size() <= 10 &&
        total.find_first_not_of("0123456789") == std::string::npos)
        out.totalPlayTimeMs = std::stoll(total);
    out.replay = static_cast<ReplayState>(rows.integer(0, 6));
    return StoreStatus::Ok;
}

// A batch of one, so that single and grouped writes go by the same rules. True with stored false
// means that the database worked but the registration no longer matched the token or already had a
// result.
bool Store::setReplay(std::int64_t id, const std::string& tokenHash, const ReplayRecord& record,
                      bool& stored, std::string& error) {
    ReplayWrite write;
    write.id = id;
    write.tokenHash = tokenHash;
    write.record = record;
    setReplays({&write});
    stored = write.stored;
    error = write.error;
    return write.ok;
}

// Stores a batch in one transaction, so many results cost a single commit. They stand or fall
// together: if one statement or the commit fails, each write gets ok false, stored false and the
// same error. A write that matches no registration is no failure; it ends with ok true and stored
// false, and the others go on. The pointers stay the caller's and must be valid until the call
// returns.
void Store::setReplays(const std::vector<ReplayWrite*>& writes) {
    auto connection = database_.acquire(true);
    Transaction transaction(*connection);
    std::string error;
    bool ok = transaction.begin(true, error);
    for (ReplayWrite* write : writes) {
        if (!ok) break;
        const ReplayRecord& r = write->record;
        Rows rows;
        ok = connection->run(kSetReplay,
                             {write->id, std::int64_t{static_cast<int>(r.state)}, r.reason, r.pass,
                              r.passes, r.playTimeMs, r.keyEvents, r.keyRate, r.shows, r.days,
                              r.seed, r.buildId, r.flag, write->tokenHash},
                             &rows, error);
        write->stored = ok && !rows.empty();
    }
    ok = ok && transaction.commit(error);
    // A second pass is needed because the outcome is known only after the commit: a write marked
    // as stored in the first loop is undone when a later one fails.
    for (ReplayWrite* write : writes) {
        write->ok = ok;
        if (!ok) {
            write->stored = false;
            write->error = error;
        }
    }
}

bool Store::mostDaysSeen(std::int64_t gameId, std::int64_t& days, std::string& error) {
    auto connection = database_.acquire(false);
    Rows rows;
    if (!connection->run(kMostDays, {gameId}, &rows, error)) return false;
    days = rows.integer(0, 0);
    return true;
}

bool Store::flaggedRegistrations(std::vector<FlaggedRegistration>& out, std::string& error) {
    auto connection = database_.acquire(false);
    Rows rows;
    if (!connection->run(kFlagged, {}, &rows, error)) return false;
    // Cleared after the query has succeeded, so on an error the caller keeps the old list. The
    // indexes below follow the column order of kFlagged; a column added in the middle there shifts
    // the ones after it.
    out.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        FlaggedRegistration entry;
        entry.id = rows.integer(i, 0);
        entry.receivedAt = rows.integer(i, 1);
        entry.email = rows.text(i, 2);
        entry.score = rows.integer(i, 3);
        entry.replay.state = static_cast<ReplayState>(rows.integer(i, 4));
        entry.replay.reason = rows.text(i, 5);
        entry.replay.pass = rows.integer(i, 6);
        entry.replay.passes = rows.integer(i, 7);
        entry.replay.playTimeMs = rows.integer(i, 8);
        entry.replay.keyEvents = rows.integer(i, 9);
        entry.replay.keyRate = rows.integer(i, 10);
        entry.replay.shows = rows.integer(i, 11);
        entry.replay.days = rows.integer(i, 12);
        entry.replay.seed = rows.integer(i, 13);
        entry.replay.buildId = rows.text(i, 14);
        entry.replay.flag = rows.text(i, 15);
        entry.removed = rows.integer(i, 16) != 0;
        out.push_back(std::move(entry));
    }
    return true;
}

// Marks the row and keeps it. Lists and bests ask for removed = 0 and pass it over, while the
// lookup by content still finds it, so sending the same registration again does not bring it back.
// The log entry is in the same transaction, so no removal is stored without one. Removing a row
// twice gives Ok again and logs a second entry.
StoreStatus Store::removeRegistration(std::int64_t id, const std::string& reason,
                                      std::int64_t now, std::string& error) {
    auto connection = database_.acquire(true);
    Transaction transaction(*connection);
    if (!transaction.begin(true, error)) return StoreStatus::Failed;
    Rows rows;
    if (!connection->run(kRemoveRegistration, {id}, &rows, error)) return StoreStatus::Failed;
    if (rows.empty()) return StoreStatus::NotFound;
    if (!connection->run(kLogAction, {now, std::string("score remove"), std::to_string(id), reason},
                         nullptr, error))
        return StoreStatus::Failed;
    return transaction.commit(error) ? StoreStatus::Ok : StoreStatus::Failed;
}

// The ban, its log entry and the end of the sessions are one transaction, so a banned member is
// not left with live sessions if a step fails. The member's registrations stay stored; kTopList
// and kPlayersAbove leave them out by the banned column.
StoreStatus Store::banMember(const std::string& emailKey, const std::string& reason,
                             std::int64_t now, std::string& error) {
    auto connection = database_.acquire(true);
    Transaction transaction(*connection);
    if (!transaction.begin(true, error)) return StoreStatus::Failed;
    Rows rows;
    if (!connection->run(kBanMember, {emailKey}, &rows, error)) return StoreStatus::Failed;
    if (rows.empty()) return StoreStatus::NotFound;
    // Column 1 is the email as stored on the member, which the UPDATE returned, and not the key
    // that was searched for.
    if (!connection->run(kLogAction, {now, std::string("member ban"), rows.text(0, 1), reason},
                         nullptr, error))
        return StoreStatus::Failed;
    // The member's sessions end with the ban.
    if (!connection->run(kRemoveMemberTokens, {rows.integer(0, 0), std::string("session")},
                         nullptr, error))
        return StoreStatus::Failed;
    return transaction.commit(error) ? StoreStatus::Ok : StoreStatus::Failed;
}

bool Store::operatorActions(std::vector<OperatorAction>& out, std::string& error) {
    auto connection = database_.acquire(false);
    Rows rows;
    if (!connection->run(kActions, {}, &rows, error)) return false;
    out.clear();
    for (std::size_t i = 0; i < rows.size(); ++i)
        out.push_back({rows.integer(i, 0), rows.text(i, 1), rows.text(i, 2), rows.text(i, 3)});
    return true;
}

// A member can appear twice, with a best score from replay-verified registrations and one from the
// others. The limit counts both kinds together and the verified ones come first, so a small limit
// can leave out the unverified ones altogether. since bounds both the scores that count and the
// time at which the best was first reached.
bool Store::topList(std::int64_t gameId, std::int64_t since, int limit, std::vector<TopEntry>& out,
                    std::string& error) {
    auto connection = database_.acquire(false);
    Rows rows;
    if (!connection->run(kTopList, {gameId, since, std::int64_t{limit}}, &rows, error))
        return false;
    out.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        TopEntry entry;
        entry.player = rows.text(i, 0);
        entry.verified = rows.integer(i, 1) == 1;
        entry.score = rows.integer(i, 2);
        entry.when = rows.integer(i, 3);
        // The rows come sorted by kind and then score, so ties are neighbours and a look at the
        // entry before is enough. Scores of 900, 800, 800 and 700 of one kind get ranks 1, 2, 2
        // and 4. Ranks run on into the unverified entries, but an equal score does not share a
        // rank across the two kinds.
        bool shared =
            i > 0 && out.back().score == entry.score && out.back().verified == entry.verified;
        entry.rank = shared ? out.back().rank : static_cast<std::int64_t>(i + 1);
        out.push_back(std::move(entry));
    }
    return true;
}

// The rank is the number of members with a higher best plus one, so two members above give 3, and
// equal bests share a rank. Replay states 0 and 1 are merged into one best here, while topList
// keeps them apart, so the two ranks can differ. A member without a counted score gets no best,
// and the rank query is skipped.
bool Store::playerStanding(std::int64_t memberId, std::int64_t gameId, int limit,
                           PlayerStanding& out, std::string& error) {
    auto connection = database_.acquire(false);
    Transaction transaction(*connection);  // one snapshot for the three reads
    if (!transaction.begin(false, error)) return false;
    Rows best;
    if (!connection->run(kMemberBest, {memberId, gameId}, &best, error)) return false;
    out = PlayerStanding();
    if (!best.isNull(0, 0)) {
        out.best = best.integer(0, 0);
        Rows above;
        if (!connection->run(kPlayersAbove, {gameId, *out.best}, &above, error)) return false;
        out.rank = above.integer(0, 0) + 1;
    }
    Rows scores;
    if (!connection->run(kPlayerScores, {memberId, gameId, std::int64_t{limit}}, &scores, error))
        return false;
    for (std::size_t i = 0; i < scores.size(); ++i)
        out.scores.emplace_back(scores.integer(i, 0), scores.integer(i, 1));
    return transaction.commit(error);
}

// Pages in the same way as exportMembers, by the id in column 0 and with no connection held during
// the callback. Here the order of columns matters to the callback, which gets the raw rows of
// kExport.
bool Store::exportRegistrations(const std::function<void(const Rows&, std::size_t)>& each,
                                std::string& error) {
    std::int64_t after = 0;
    for (;;) {
        Rows rows;
        {
            auto connection = database_.acquire(false);
            if (!connection->run(kExport, {after}, &rows, error)) return false;
        }
        if (rows.empty()) return true;
        for (std::size_t i = 0; i < rows.size(); ++i) each(rows, i);
        after = rows.integer(rows.size() - 1, 0);
    }
}

// A plain insert: a hash that is already stored is an error here, unlike in useOnce.
bool Store::addToken(const std::string& hash, const std::string& kind,
                     std::optional<std::int64_t> memberId, const std::string& payload,
                     std::int64_t now, std::int64_t expiresAt, std::string& error) {
    std::vector<Value> values = {hash, kind, std::monostate(), payload, now, expiresAt};
    // The monostate put in above is bound as NULL and stays in place for a token that belongs to
    // no member.
    if (memberId) values[2] = *memberId;
    auto connection = database_.acquire(true);
    return connection->run(kAddToken, values, nullptr, error);
}

// Spends the token: the first call gets its contents and a later one NotFound. An unknown, used or
// expired token and one of another kind give the same answer, so the caller cannot tell them
// apart.
StoreStatus Store::useToken(const std::string& hash, const std::string& kind, std::int64_t now,
                            Token& out, std::string& error) {
    auto connection = database_.acquire(true);
    Rows rows;
    if (!connection->run(kUseToken, {hash, kind, now}, &rows, error)) return StoreStatus::Failed;
    return readToken(rows, out);
}

// Looks at a token without spending it, so it can be asked again. For something that may happen
// once, the decision has to rest on useToken, as another request can spend the token right after
// this read.
StoreStatus Store::findToken(const std::string& hash, const std::string& kind, std::int64_t now,
                             Token& out, std::string& error) {
    auto connection = database_.acquire(false);
    Rows rows;
    if (!connection->run(kFindToken, {hash, kind, now}, &rows, error)) return StoreStatus::Failed;
    return readToken(rows, out);
}

// Also succeeds when there is no such token, so it can be repeated.
bool Store::removeToken(const std::string& hash, std::string& error) {
    auto connection = database_.acquire(true);
    return connection->run(kRemoveToken, {hash}, nullptr, error);
}

bool Store::removeMemberTokens(std::int64_t memberId, const std::string& kind, std::string& error) {
    auto connection = database_.acquire(true);
    return connection->run(kRemoveMemberTokens, {memberId, kind}, nullptr, error);
}

// Adds one to each counter and keeps the result just when all of them stay within their limits.
// With a limit of 5, a counter at 4 goes to 5 and is allowed; one at 5 goes to 6, and then the
// whole set is undone, so it stays at 5 and the other counters do not grow either. A refusal is no
// error: the method returns true with allowed false.
bool Store::countToday(std::int64_t day, const std::vector<Count>& counts, bool& allowed,
                       std::string& error) {
    auto connection = database_.acquire(true);
    Transaction transaction(*connection);
    if (!transaction.begin(true, error)) return false;
    allowed = true;
    for (const Count& count : counts) {
        Rows rows;
        if (!connection->run(kCount, {day, count.kind, count.subject}, &rows, error)) return false;
        if (rows.integer(0, 0) > count.limit) allowed = false;
    }
    if (!allowed) return true;  // the transaction is rolled back: nothing counted
    return transaction.commit(error);
}

// The three deletes run without a common transaction: if one fails the later ones are skipped, the
// earlier ones stay done, and the next call catches up. The counts of today itself are kept.
// Expired tokens go whether used or not, among them the marks left by useOnce.
bool Store::cleanUp(std::int64_t now, std::int64_t today, std::string& error) {
    auto connection = database_.acquire(true);
    // Failed logins are forgotten after a day without one.
    return connection->run(kExpireTokens, {now}, nullptr, error) &&
           connection->run(kOldCounts, {today}, nullptr, error) &&
           connection->run(kOldLoginFailures, {now - 86400}, nullptr, error);
}

}  // namespace zavelle::server
