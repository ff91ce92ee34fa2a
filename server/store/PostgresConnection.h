#pragma once
// A connection to PostgreSQL through libpq: statements prepared once per connection by
// name, parameters and results as text, a statement time limit.
#include <memory>
#include <string>
#include <unordered_set>

#include "store/Database.h"

struct pg_conn;

namespace zavelle::server {

class PostgresConnection : public Connection {
  public:
    static std::unique_ptr<PostgresConnection> connect(const std::string& url, std::string& error);
    ~PostgresConnection() override;

    bool run(const Statement& statement, const std::vector<Value>& parameters, Rows* rows,
             std::string& error) override;
    bool runScript(std::string_view sql, std::string& error) override;
    bool begin(bool write, std::string& error) override;
    bool commit(std::string& error) override;
    void rollback() override;
    bool healthy() override;
    bool reconnect(std::string& error) override;

  private:
    explicit PostgresConnection(std::string url) : url_(std::move(url)) {}
    bool openConnection(std::string& error);

    std::string url_;
    pg_conn* conn_ = nullptr;
    std::unordered_set<std::string> prepared_;
};

}  // namespace zavelle::server
