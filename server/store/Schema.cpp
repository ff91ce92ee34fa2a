/*
 * Brings a database from the schema version it holds to the newest one, one numbered SQL script at
 * a time. In a write transaction, migrateDatabase reads the highest recorded version, takes the
 * script at that index, fits its id columns to the dialect, runs it and records the new number
 * before it commits. schemaVersion reads the same record without running a script. Both create the
 * schema_migrations table first, so a new database reads as version 0, and on PostgreSQL both take
 * a lock before they touch that table.
 */
#include "store/Schema.h"

#include <ctime>
#include <vector>

namespace zavelle::server {

namespace {

// {ID} stands for an integer primary key that numbers itself.
const std::vector<const char*>& migrations() {
    // The position in this list is the version: index 0 makes version 1. Databases record just the
    // number, so a new script goes at the end; changing or moving one that has already run would
    // leave existing databases unlike new ones. A column added to a filled table must allow NULL
    // or carry a default, as the ones here do.
    static const std::vector<const char*> list = {
        // 1: members, accepted builds, registrations, one-time tokens, daily counters.
        R"sql(
CREATE TABLE members (
    id {ID},
    email TEXT NOT NULL,
    email_key TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    confirmed INTEGER NOT NULL DEFAULT 0,
    language TEXT NOT NULL DEFAULT 'en',
    created_at BIGINT NOT NULL
);
CREATE TABLE builds (
    checksum BIGINT NOT NULL,
    size BIGINT NOT NULL,
    label TEXT NOT NULL,
    accepted_at BIGINT NOT NULL,
    PRIMARY KEY (checksum, size)
);
CREATE TABLE registrations (
    id {ID},
    member_id BIGINT NOT NULL REFERENCES members (id),
    received_at BIGINT NOT NULL,
    client_address TEXT NOT NULL,
    game_id BIGINT NOT NULL,
    score BIGINT NOT NULL,
    verified INTEGER NOT NULL,
    reason TEXT NOT NULL,
    f1_user_name TEXT NOT NULL,
    f2_game_id TEXT NOT NULL,
    f4_score TEXT NOT NULL,
    f5_play_time_at_best TEXT NOT NULL,
    f5b_total_play_time TEXT NOT NULL,
    f6_machine_speed TEXT NOT NULL,
    f7_system TEXT NOT NULL,
    f8_checksum TEXT NOT NULL,
    f9_size TEXT NOT NULL,
    fa_score_and_login TEXT NOT NULL,
    fb_score_plus_size TEXT NOT NULL,
    fc_computer_id TEXT NOT NULL,
    fd_reserved TEXT NOT NULL,
    fe_guard_word1 TEXT NOT NULL,
    ff_guard_word2 TEXT NOT NULL,
    fg_reserved_text1 TEXT NOT NULL,
    fh_reserved_text2 TEXT NOT NULL,
    fi_reserved_text3 TEXT NOT NULL
);
CREATE INDEX registrations_list ON registrations (game_id, verified, received_at);
CREATE INDEX registrations_member ON registrations (member_id, game_id, verified, score);
CREATE TABLE tokens (
    token_hash TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    member_id BIGINT REFERENCES members (id),
    payload TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    used_at BIGINT
);
CREATE INDEX tokens_expiry ON tokens (expires_at);
CREATE INDEX tokens_member ON tokens (member_id, kind);
CREATE TABLE daily_counts (
    day BIGINT NOT NULL,
    kind TEXT NOT NULL,
    subject TEXT NOT NULL,
    count BIGINT NOT NULL,
    PRIMARY KEY (day, kind, subject)
);
)sql",
        // 2: failed logins (the throttle), the server's secrets, display names unique by key.
        R"sql(
CREATE TABLE login_failures (
    subject TEXT PRIMARY KEY,
    failures BIGINT NOT NULL,
    last_at BIGINT NOT NULL
);
CREATE INDEX login_failures_last ON login_failures (last_at);
CREATE TABLE server_secrets (
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
ALTER TABLE members ADD COLUMN name_key TEXT;
CREATE UNIQUE INDEX members_name_key ON members (name_key);
)sql",
        // 3: the proof of a registration (the server's replay of the game's key log) and what
        // it showed, registrations stored once by their content, operator actions.
        R"sql(
ALTER TABLE registrations ADD COLUMN content_key TEXT;
ALTER TABLE registrations ADD COLUMN reply_code INTEGER NOT NULL DEFAULT 0;
ALTER TABLE registrations ADD COLUMN replay INTEGER NOT NULL DEFAULT 0;
ALTER TABLE registrations ADD COLUMN replay_reason TEXT NOT NULL DEFAULT '';
ALTER TABLE registrations ADD COLUMN replay_pass BIGINT NOT NULL DEFAULT 0;
ALTER TABLE registrations ADD COLUMN passes BIGINT NOT NULL DEFAULT 0;
ALTER TABLE registrations ADD COLUMN play_time_ms BIGINT NOT NULL DEFAULT 0;
ALTER TABLE registrations ADD COLUMN key_events BIGINT NOT NULL DEFAULT 0;
ALTER TABLE registrations ADD COLUMN key_rate BIGINT NOT NULL DEFAULT 0;
ALTER TABLE registrations ADD COLUMN shows BIGINT NOT NULL DEFAULT 0;
ALTER TABLE registrations ADD COLUMN days BIGINT NOT NULL DEFAULT 0;
ALTER TABLE registrations ADD COLUMN seed BIGINT NOT NULL DEFAULT 0;
ALTER TABLE registrations ADD COLUMN build_id TEXT NOT NULL DEFAULT '';
ALTER TABLE registrations ADD COLUMN flag TEXT NOT NULL DEFAULT '';
ALTER TABLE registrations ADD COLUMN removed INTEGER NOT NULL DEFAULT 0;
ALTER TABLE registrations ADD COLUMN proof_token TEXT;
ALTER TABLE registrations ADD COLUMN proof_expires BIGINT NOT NULL DEFAULT 0;
CREATE UNIQUE INDEX registrations_content ON registrations (content_key);
CREATE UNIQUE INDEX registrations_proof_token ON registrations (proof_token);
CREATE INDEX registrations_days ON registrations (game_id, replay, flag, removed, days);
-- The top lists of the three periods: every member's best in index order, the time filtered
-- in the index (at a million registrations the all-time list takes a tenth of the time).
CREATE INDEX registrations_top ON registrations (game_id, verified, removed, member_id, replay,
    score, received_at);
CREATE INDEX registrations_flagged ON registrations (flag, id);
ALTER TABLE members ADD COLUMN banned INTEGER NOT NULL DEFAULT 0;
CREATE TABLE operator_actions (
    id {ID},
    at BIGINT NOT NULL,
    action TEXT NOT NULL,
    subject TEXT NOT NULL,
    reason TEXT NOT NULL
);
)sql",
    };
    return list;
}

// SQLite numbers a column by itself when it is declared exactly INTEGER PRIMARY KEY, which makes
// it the rowid; with BIGINT it would not. PostgreSQL needs an identity column for the same effect.
std::string forDialect(std::string sql, Dialect dialect) {
    const std::string placeholder = "{ID}";
    const std::string id = dialect == Dialect::Sqlite
                               ? "INTEGER PRIMARY KEY"
                               : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    // Searching from the start again after each replacement ends, because neither replacement text
    // contains the placeholder.
    for (std::size_t at; (at = sql.find(placeholder)) != std::string::npos;)
        sql.replace(at, placeholder.size(), id);
    return sql;
}

const Statement kCreateVersions = {
    "schema_create",
    "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
    "applied_at BIGINT NOT NULL)"};
// MAX over an empty table is NULL; COALESCE makes it 0, which is also the index of the first
// script.
const Statement kVersion = {"schema_version",
                            "SELECT COALESCE(MAX(version), 0) FROM schema_migrations"};
const Statement kRecordVersion = {
    "schema_record", "INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)"};
// Several server processes may start at once on one PostgreSQL: one migrates at a time.
const Statement kLockPostgres = {"schema_lock", "SELECT pg_advisory_xact_lock(7275726)"};

// The table must exist, so callers run kCreateVersions first. The aggregate gives one row even for
// an empty table, so row 0 is read without a check.
bool readVersion(Connection& connection, int& version, std::string& error) {
    Rows rows;
    if (!connection.run(kVersion, {}, &rows, error)) return false;
    version = static_cast<int>(rows.integer(0, 0));
    return true;
}

}  // namespace

int latestSchemaVersion() { return static_cast<int>(migrations().size()); }

// Takes a write transaction although it reports a number, since it may have to create the version
// table. A database without one is left with an empty table and answers 0.
bool schemaVersion(Database& database, int& version, std::string& error) {
    auto connection = database.acquire(true);
    // On PostgreSQL the lock comes first: two CREATE TABLE IF NOT EXISTS at once can both
    // find no table and one of them fails.
    Transaction transaction(*connection);
    if (!transaction.begin(true, error)) return false;
    if (database.dialect() == Dialect::Postgres &&
        !connection->run(kLockPostgres, {}, nullptr, error))
        return false;
    if (!connection->run(kCreateVersions, {}, nullptr, error) ||
        !readVersion(*connection, version, error))
        return false;
    return transaction.commit(error);
}

// From version 1 with three scripts, the loop runs index 1 (making 2) and index 2 (making 3), then
// finds 3 and returns with applied at 2. The version is read again in each turn, so a script that
// another process ran between two turns is not run twice.
bool migrateDatabase(Database& database, int& applied, std::string& error) {
    applied = 0;
    auto connection = database.acquire(true);
    for (;;) {
        Transaction transaction(*connection);
        // On SQLite a write transaction holds the write lock from its start, so two processes
        // cannot both read version 1 and both run the script for 2.
        if (!transaction.begin(true, error)) return false;
        // PostgreSQL releases this lock itself when the transaction ends, by commit or rollback,
        // so there is no unlock step.
        if (database.dialect() == Dialect::Postgres &&
            !connection->run(kLockPostgres, {}, nullptr, error))
            return false;
        if (!connection->run(kCreateVersions, {}, nullptr, error)) return false;
        int version = 0;
        if (!readVersion(*connection, version, error)) return false;
        // Checked before the version serves as an index: version 4 with three scripts would read
        // past the end of the list.
        if (version > latestSchemaVersion()) {
            error = "the database has schema version " + std::to_string(version) +
                    ", newer than this program's " + std::to_string(latestSchemaVersion());
            return false;
        }
        if (version == latestSchemaVersion()) return true;
        std::string sql =
            forDialect(migrations()[static_cast<std::size_t>(version)], database.dialect());
        // Both databases can roll back CREATE and ALTER TABLE, so a script that fails halfway
        // leaves nothing behind. For that a script must hold no BEGIN or COMMIT of its own.
        if (!connection->runScript(sql, error)) {
            error = "migration " + std::to_string(version + 1) + ": " + error;
            return false;
        }
        // Recorded in the script's own transaction, so the tables and the version number change
        // together or not at all.
        if (!connection->run(kRecordVersion,
                             {std::int64_t{version + 1}, std::int64_t{std::time(nullptr)}}, nullptr,
                             error))
            return false;
        if (!transaction.commit(error)) return false;
        // Counted after the commit: if a later script fails, applied still tells how many took
        // hold.
        ++applied;
    }
}

}  // namespace zavelle::server
