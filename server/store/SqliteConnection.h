#pragma once
// A connection to an SQLite file: write-ahead log, every commit synced to disk before it
// returns, foreign keys on, statements prepared once per connection.
#include <memory>
#include <string>
#include <unordered_map>

#include "store/Database.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zavelle::server {

class SqliteConnection : public Connection {
  public:
    static std::unique_ptr<SqliteConnection> connect(const std::string& path, std::string& error);
    ~SqliteConnection() override;

    bool run(const Statement& statement, const std::vector<Value>& parameters, Rows* rows,
             std::string& error) override;
    bool runScript(std::string_view sql, std::string& error) override;
    bool begin(bool write, std::string& error) override;
    bool commit(std::string& error) override;
    void rollback() override;
    bool healthy() override { return db_ != nullptr; }
    bool reconnect(std::string& error) override;

  private:
    explicit SqliteConnection(std::string path) : path_(std::move(path)) {}
    bool openFile(std::string& error);
    void closeFile();

    std::string path_;
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace zavelle::server
