/*
 * Checks the URL and both paths first, then copies page by page into a ".partial" file beside the
 * target. Every failure after the files are opened falls through to the same end, where both
 * handles are closed and the partial file is removed; only a finished copy is renamed.
 */
#include "store/Backup.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>

namespace zavelle::server {

bool backupDatabase(const std::string& url, const std::string& to, std::string& error) {
    if (url.rfind("sqlite:", 0) != 0) {
        error = url.rfind("postgres", 0) == 0
                    ? "a PostgreSQL database is copied with pg_dump (see the README)"
                    : "the database must be sqlite:PATH";
        return false;
    }
    // 7 is the length of "sqlite:".
    std::string path = url.substr(7);
    if (::access(path.c_str(), R_OK) != 0) {
        error = "cannot read " + path;
        return false;
    }
    if (::access(to.c_str(), F_OK) == 0) {
        error = to + " exists already: the backup goes to a new file";
        return false;
    }
    std::string partial = to + ".partial";
    // A partial file left by an interrupted run would otherwise be opened as the target.
    std::remove(partial.c_str());
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(path.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails; it carries the message and
        // still has to be closed below.
        error = "cannot open " + path + ": " + sqlite3_errmsg(source);
    } else if (sqlite3_open_v2(partial.c_str(), &target,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        error = "cannot create " + partial + ": " + sqlite3_errmsg(target);
    } else if (sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main")) {
        // A page range at a time, so that the servers' writes go on between the steps.
        int status = SQLITE_OK;
        // OK means pages remain and DONE ends the loop. Busy and locked are retried after 20 ms,
        // without a limit on the tries.
        while ((status = sqlite3_backup_step(backup, 256)) == SQLITE_OK || status == SQLITE_BUSY ||
               status == SQLITE_LOCKED) {
            if (status != SQLITE_OK) sqlite3_sleep(20);
        }
        // Finished before the connections are closed, as SQLite requires.
        sqlite3_backup_finish(backup);
        ok = status == SQLITE_DONE;
        if (!ok) error = std::string("the backup failed: ") + sqlite3_errstr(status);
    } else {
        error = std::string("the backup cannot start: ") + sqlite3_errmsg(target);
    }
    sqlite3_close(source);
    if (target && sqlite3_close(target) != SQLITE_OK) ok = false;
    if (ok && std::rename(partial.c_str(), to.c_str()) != 0) {
        error = "cannot rename " + partial + " to " + to;
        ok = false;
    }
    if (!ok) std::remove(partial.c_str());
    return ok;
}

}  // namespace zavelle::server
