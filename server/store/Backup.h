#pragma once
// A copy of a SQLite database while servers use it: SQLite's online backup, written beside
// the target and renamed into place once whole.
#include <string>

namespace zavelle::server {

// `url` is "sqlite:PATH"; `to` must not exist yet. False with `error` otherwise (PostgreSQL:
// pg_dump makes its copies).
bool backupDatabase(const std::string& url, const std::string& to, std::string& error);

}  // namespace zavelle::server
