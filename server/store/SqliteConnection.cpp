/*
 * Runs prepared statements and plain SQL scripts on one SQLite file and returns results as text
 * rows. openFile sets the journal, sync and foreign key modes before other SQL runs; run prepares
 * a statement on first use and keeps it in statements_ by name, so one name must stand for one SQL
 * text. The handle is opened without SQLite's own mutex, so two threads must not use a connection
 * at the same time.
 */
#include "store/SqliteConnection.h"

#include <sqlite3.h>

namespace zavelle::server {

std::unique_ptr<SqliteConnection> SqliteConnection::connect(const std::string& path,
                                                            std::string& error) {
    std::unique_ptr<SqliteConnection> connection(new SqliteConnection(path));
    if (!connection->openFile(error)) return nullptr;
    return connection;
}

SqliteConnection::~SqliteConnection() { closeFile(); }

bool SqliteConnection::openFile(std::string& error) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        error = "cannot open " + path_ + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        closeFile();
        return false;
    }
    sqlite3_extended_result_codes(db_, 1);
    // Writers wait for each other (another process, such as the command line) up to 5 s.
    sqlite3_busy_timeout(db_, 5000);
    // WAL: readers go on while one writer commits; FULL: a commit is on disk when it returns.
    // Switching a new file to WAL while another process opens it too can be refused as locked
    // without the busy handler being asked: tried again for the same 5 s.
    bool ok = false;
    // 250 tries with 20 ms between them make the 5 s; an error without "locked" in its message
    // ends the loop at once.
    for (int attempt = 0; attempt < 250; ++attempt) {
        error.clear();
        ok = runScript("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;",
                       error);
        if (ok || error.find("locked") == std::string::npos) break;
        sqlite3_sleep(20);
    }
    if (!ok) {
        error = path_ + ": " + error;
        closeFile();
        return false;
    }
    return true;
}

// The cached statements belong to this handle, so they are finalized before it closes. A second
// call finds an empty map and a null handle and does nothing.
void SqliteConnection::closeFile() {
    for (auto& [name, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool SqliteConnection::reconnect(std::string& error) {
    closeFile();
    return openFile(error);
}

bool SqliteConnection::run(const Statement& statement, const std::vector<Value>& parameters,
                           Rows* rows, std::string& error) {
    if (!db_) {
        error = "database closed";
        return false;
    }
    sqlite3_stmt*& prepared = statements_[statement.name];
    if (!prepared && sqlite3_prepare_v3(db_, statement.sql, -1, SQLITE_PREPARE_PERSISTENT,
                                        &prepared, nullptr) != SQLITE_OK) {
        error = std::string(statement.name) + ": " + sqlite3_errmsg(db_);
        statements_.erase(statement.name);
        return false;
    }
    // A run that stopped at a failed bind did not reset the statement, so it is done here.
    // Bindings outlive a reset; clearing them makes a parameter missing from this call NULL
    // instead of the last call's value.
    sqlite3_reset(prepared);
    sqlite3_clear_bindings(prepared);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // SQLite treats $1 as a name and numbers names by first appearance. "SET password_hash =
        // $2 WHERE id = $1" gives $2 index 1, so binding by position would swap the hash and the
        // id.
        std::string placeholder = "$" + std::to_string(i + 1);
        int index = sqlite3_bind_parameter_index(prepared, placeholder.c_str());
        if (index == 0) continue;  // the statement does not use this one
        const Value& value = parameters[i];
        int rc;
        if (const auto* number = std::get_if<std::int64_t>(&value)) {
            rc = sqlite3_bind_int64(prepared, index, *number);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            rc = sqlite3_bind_text(prepared, index, text->data(), static_cast<int>(text->size()),
                                   SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(prepared, index);
        }
        if (rc != SQLITE_OK) {
            error = std::string(statement.name) + ": " + sqlite3_errmsg(db_);
            return false;
        }
    }
    for (;;) {
        int rc = sqlite3_step(prepared);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            error = std::string(statement.name) + ": " + sqlite3_errmsg(db_);
            sqlite3_reset(prepared);
            return false;
        }
        if (!rows) continue;
        int columns = sqlite3_column_count(prepared);
        std::vector<std::optional<std::string>> row(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (sqlite3_column_type(prepared, c) == SQLITE_NULL) continue;
            // The text is fetched before its size: the first call may convert the value, and the
            // size is then that of the converted text. An integer 12 arrives as "12", and a NULL
            // column stays an empty optional.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(prepared, c));
            int bytes = sqlite3_column_bytes(prepared, c);
            row[static_cast<std::size_t>(c)] =
                std::string(text ? text : "", static_cast<std::size_t>(bytes));
        }
        rows->add(std::move(row));
    }
    sqlite3_reset(prepared);
    return true;
}

bool SqliteConnection::runScript(std::string_view sql, std::string& error) {
    if (!db_) {
        error = "database closed";
        return false;
    }
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        error = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return false;
    }
    return true;
}

// IMMEDIATE takes the write lock here, where the busy timeout can wait for it, and not at the
// first write.
bool SqliteConnection::begin(bool write, std::string& error) {
    return runScript(write ? "BEGIN IMMEDIATE" : "BEGIN", error);
}

bool SqliteConnection::commit(std::string& error) { return runScript("COMMIT", error); }

// SQLite ends the transaction by itself on some errors, and a ROLLBACK would then fail, so it is
// asked first.
void SqliteConnection::rollback() {
    std::string ignored;
    if (db_ && !sqlite3_get_autocommit(db_)) runScript("ROLLBACK", ignored);
}

}  // namespace zavelle::server
