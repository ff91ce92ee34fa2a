#pragma once
// A fresh database for one test: an SQLite file in a temporary folder, or a new database in
// the test run's PostgreSQL cluster (started by pg_cluster.py; its state folder is in
// ZAVELLE_TEST_PG). Dropped again when the test ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "store/Database.h"

namespace zavelle::server::test {

class TestDatabase {
  public:
    // "sqlite" or "postgresql". On PostgreSQL without a cluster, `skipReason` says why.
    explicit TestDatabase(const std::string& backend);
    ~TestDatabase();

    const std::string& url() const { return url_; }
    const std::string& skipReason() const { return skipReason_; }
    // Open with the schema applied.
    std::unique_ptr<Database> open(int connections = 4);

  private:
    std::string backend_;
    std::string url_;
    std::string folder_;
    std::string adminUrl_;
    std::string name_;
    std::string skipReason_;
};

// The backends every store and server test runs on.
std::vector<std::string> backends();

std::string backendName(const testing::TestParamInfo<std::string>& info);

}  // namespace zavelle::server::test

// In a test's body: skip when the backend is not there.
#define SKIP_WITHOUT(database)                                                         \
    do {                                                                               \
        if (!(database).skipReason().empty()) GTEST_SKIP() << (database).skipReason(); \
    } while (0)
