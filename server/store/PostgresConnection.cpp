/*
 * Runs the server's statements over one libpq connection. The first run of a statement prepares it
 * under its name, and later runs on the same connection execute it by that name. The set of
 * prepared names lives and dies with the session, so reconnecting empties it. Transaction control
 * goes through runScript(), and failures come back as false with a text.
 */
#include "store/PostgresConnection.h"

#include <libpq-fe.h>

#include <cstring>

namespace zavelle::server {

namespace {

// A null connection means libpq could not allocate one. The trailing line break of libpq's
// messages is cut so that the text fits into a longer message.
std::string lastError(PGconn* conn) {
    std::string text = conn ? PQerrorMessage(conn) : "out of memory";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// Quiet: notices (such as "there is no transaction in progress") are not for the log.
void ignoreNotice(void*, const char*) {}

}  // namespace

std::unique_ptr<PostgresConnection> PostgresConnection::connect(const std::string& url,
                                                                std::string& error) {
    // The constructor is private, which std::make_unique could not call.
    std::unique_ptr<PostgresConnection> connection(new PostgresConnection(url));
    if (!connection->openConnection(error)) return nullptr;
    return connection;
}

PostgresConnection::~PostgresConnection() {
    if (conn_) PQfinish(conn_);
}

bool PostgresConnection::openConnection(std::string& error) {
    if (conn_) PQfinish(conn_);
    // Prepared statements belong to the server session. If the old names stayed, run() would skip
    // PQprepare and execute statements the new session does not know.
    prepared_.clear();
    conn_ = PQconnectdb(url_.c_str());
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        // The message is stored in the connection, so it is read before PQfinish frees it. A
        // failed PQconnectdb usually still returns an object to free, and the null pointer
        // afterwards keeps the destructor from freeing it again.
        error = "cannot connect to PostgreSQL: " + lastError(conn_);
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        return false;
    }
    PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
    // No statement of the server runs long; one that does is stopped.
    return runScript("SET statement_timeout = '15s'; SET client_encoding = 'UTF8'", error);
}

// PQstatus reports the state libpq last saw and asks nothing of the server, so a dropped
// connection shows only after a command has failed on it.
bool PostgresConnection::healthy() { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

bool PostgresConnection::reconnect(std::string& error) { return openConnection(error); }

bool PostgresConnection::run(const Statement& statement, const std::vector<Value>& parameters,
                             Rows* rows, std::string& error) {
    if (!conn_) {
        error = "not connected";
        return false;
    }
    if (!prepared_.count(statement.name)) {
        // Without parameter types the server infers them from the statement. The name is
        // remembered only on success, so a failed preparation is tried again next time.
        PGresult* result = PQprepare(conn_, statement.name, statement.sql,
                                     static_cast<int>(parameters.size()), nullptr);
        bool ok = result && PQresultStatus(result) == PGRES_COMMAND_OK;
        if (!ok) error = std::string(statement.name) + ": " + lastError(conn_);
        PQclear(result);
        if (!ok) return false;
        prepared_.insert(statement.name);
    }
    // Holds the numbers' texts while values points into them; it has its full size from the start,
    // so no pointer moves. An entry left null is sent as SQL NULL.
    std::vector<std::string> texts(parameters.size());
    std::vector<const char*> values(parameters.size(), nullptr);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (const auto* number = std::get_if<std::int64_t>(&parameters[i])) {
            texts[i] = std::to_string(*number);
            values[i] = texts[i].c_str();
        } else if (const auto* text = std::get_if<std::string>(&parameters[i])) {
            values[i] = text->c_str();
        }
    }
    PGresult* result = PQexecPrepared(conn_, statement.name, static_cast<int>(values.size()),
                                      values.data(), nullptr, nullptr, 0);
    // A null result counts as a fatal error, and PQclear accepts null.
    ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        error = std::string(statement.name) + ": " + lastError(conn_);
        PQclear(result);
        return false;
    }
    // Only a statement that returns a result set adds rows, and they are appended to what the
    // caller's Rows already holds.
    if (rows && status == PGRES_TUPLES_OK) {
        int count = PQntuples(result);
        int columns = PQnfields(result);
        for (int r = 0; r < count; ++r) {
            std::vector<std::optional<std::string>> row(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                if (PQgetisnull(result, r, c)) continue;
                // The bytes belong to the result, so they are copied before PQclear.
                row[static_cast<std::size_t>(c)] = std::string(
                    PQgetvalue(result, r, c), static_cast<std::size_t>(PQgetlength(result, r, c)));
            }
            rows->add(std::move(row));
        }
    }
    PQclear(result);
    return true;
}

bool PostgresConnection::runScript(std::string_view sql, std::string& error) {
    if (!conn_) {
        error = "not connected";
        return false;
    }
    std::string text(sql);
    // PQexec accepts several commands separated by semicolons and reports on the last one it ran.
    PGresult* result = PQexec(conn_, text.c_str());
    ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    // COMMIT of a failed transaction answers ROLLBACK.
    if (ok && std::strcmp(PQcmdStatus(result), "ROLLBACK") == 0 && text == "COMMIT") {
        ok = false;
        error = "the transaction was rolled back";
    } else if (!ok) {
        error = lastError(conn_);
    }
    PQclear(result);
    return ok;
}

// The write flag makes no difference here.
bool PostgresConnection::begin(bool, std::string& error) { return runScript("BEGIN", error); }

bool PostgresConnection::commit(std::string& error) { return runScript("COMMIT", error); }

void PostgresConnection::rollback() {
    if (!conn_) return;
    // With no transaction open there is nothing to undo. This happens when COMMIT was answered
    // with ROLLBACK: commit() fails, Transaction still calls rollback(), and the session is
    // already idle.
    if (PQtransactionStatus(conn_) == PQTRANS_IDLE) return;
    std::string ignored;
    runScript("ROLLBACK", ignored);
}

}  // namespace zavelle::server
