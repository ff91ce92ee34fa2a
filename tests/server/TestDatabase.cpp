/*
 * Gives each test a database of its own and removes it at the end. The constructor settles on one
 * of three results: a URL to open, a skip reason, or a recorded test failure with the URL left
 * empty. The destructor undoes just what the constructor noted in the folder or database name, so
 * a skipped case cleans up nothing.
 */
#include "TestDatabase.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "store/PostgresConnection.h"
#include "store/Schema.h"

namespace zavelle::server::test {

namespace {

// Joins the lines without their line ends, so a trailing newline never gets into a URL. A missing
// file reads as empty text, which the constructor relies on.
std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::string text, line;
    while (std::getline(file, line)) text += line;
    return text;
}

}  // namespace

std::string backendName(const testing::TestParamInfo<std::string>& info) { return info.param; }

std::vector<std::string> backends() {
    if (std::getenv("ZAVELLE_TEST_PG")) return {"sqlite", "postgresql"};
    return {"sqlite"};
}

TestDatabase::TestDatabase(const std::string& backend) : backend_(backend) {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, the counter the databases
    // within one: 4711_0, then 4711_1.
    std::string unique = std::to_string(getpid()) + "_" + std::to_string(counter++);
    if (backend == "sqlite") {
        char pattern[] = "/tmp/zavelle-store-XXXXXX";
        folder_ = mkdtemp(pattern);
        url_ = "sqlite:" + folder_ + "/server.sqlite";
        return;
    }
    const char* state = std::getenv("ZAVELLE_TEST_PG");
    if (!state) {
        skipReason_ = "ZAVELLE_TEST_PG is not set: run the PostgreSQL cases through ctest";
        return;
    }
    std::string absent = readFile(std::string(state) + "/absent");
    adminUrl_ = readFile(std::string(state) + "/url");
    if (adminUrl_.empty()) {
        skipReason_ = absent.empty() ? "the test PostgreSQL cluster did not start" : absent;
        return;
    }
    name_ = "zt_" + unique;
    std::string error;
    auto admin = PostgresConnection::connect(adminUrl_, error);
    if (!admin || !admin->runScript("CREATE DATABASE " + name_, error)) {
        ADD_FAILURE() << "cannot create a test database: " << error;
        // Without a name the destructor has nothing to drop.
        name_.clear();
        return;
    }
    // Swaps the part after the last slash: ".../postgres" becomes ".../zt_4711_0".
    url_ = adminUrl_.substr(0, adminUrl_.rfind('/') + 1) + name_;
}

TestDatabase::~TestDatabase() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
    if (!name_.empty()) {
        std::string error;
        auto admin = PostgresConnection::connect(adminUrl_, error);
        // FORCE ends connections still open, which would otherwise block the drop.
        if (admin) admin->runScript("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", error);
    }
}

std::unique_ptr<Database> TestDatabase::open(int connections) {
    std::string error;
    auto database = Database::open(url_, connections, error);
    EXPECT_TRUE(database) << error;
    if (!database) return nullptr;
    int applied = 0;
    // A failed migration fails the test but still returns the database.
    EXPECT_TRUE(migrateDatabase(*database, applied, error)) << error;
    return database;
}

}  // namespace zavelle::server::test
