#pragma once
// The schema, as numbered migrations that run the same on SQLite and PostgreSQL.
#include <string>

#include "store/Database.h"

namespace zavelle::server {

// The newest schema version this program knows.
int latestSchemaVersion();

// Apply the migrations the database lacks, each in its own transaction; `applied` says how
// many ran. False with `error` when one fails (that one is rolled back) or when the database
// holds a newer schema than this program knows.
bool migrateDatabase(Database& database, int& applied, std::string& error);

// The database's schema version (0 when none was applied).
bool schemaVersion(Database& database, int& version, std::string& error);

}  // namespace zavelle::server
