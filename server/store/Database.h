#pragma once
// The SQL databases the server keeps its data in: SQLite (one file) or PostgreSQL. Both run
// the same statements (parameters written $1, $2, ...), always prepared, and the same
// migrations; a pool hands out connections to the request threads.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zavelle::server {

// A statement of the server: a name (the prepared statement's, per connection) and its text.
struct Statement {
    const char* name;
    const char* sql;
};

using Value = std::variant<std::monostate, std::int64_t, std::string>;

class Rows {
  public:
    std::size_t size() const { return cells_.size(); }
    bool empty() const { return cells_.empty(); }
    bool isNull(std::size_t row, std::size_t column) const;
    std::string text(std::size_t row, std::size_t column) const;      // empty for NULL
    std::int64_t integer(std::size_t row, std::size_t column) const;  // 0 for NULL

    void add(std::vector<std::optional<std::string>> row) { cells_.push_back(std::move(row)); }

  private:
    std::vector<std::vector<std::optional<std::string>>> cells_;
};

enum class Dialect { Sqlite, Postgres };

class Connection {
  public:
    virtual ~Connection() = default;
    // Run a statement with its parameters; the rows it returns into `rows` (when given).
    virtual bool run(const Statement& statement, const std::vector<Value>& parameters, Rows* rows,
                     std::string& error) = 0;
    // Statements without parameters and results (schema changes, transaction control).
    virtual bool runScript(std::string_view sql, std::string& error) = 0;
    virtual bool begin(bool write, std::string& error) = 0;
    virtual bool commit(std::string& error) = 0;
    virtual void rollback() = 0;
    // False when the connection is broken; `reconnect` then tries once.
    virtual bool healthy() = 0;
    virtual bool reconnect(std::string& error) = 0;
};

class Database {
  public:
    class Lease;

    // "sqlite:PATH" or "postgresql://..." (also "postgres://..."). `connections` is the pool
    // size. False with `error` when the URL is not one of these or nothing can connect.
    static std::unique_ptr<Database> open(std::string_view url, int connections,
                                          std::string& error);
    virtual ~Database() = default;

    virtual Dialect dialect() const = 0;

    // A connection for this thread until the lease ends. A lease for writing is one at a time
    // in this process where the database needs that (SQLite); reads go on meanwhile.
    virtual Lease acquire(bool write) = 0;

    class Lease {
      public:
        Lease() = default;
        Lease(Connection* connection, std::function<void()> release);
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();
        Connection* operator->() const { return connection_; }
        Connection& operator*() const { return *connection_; }
        explicit operator bool() const { return connection_ != nullptr; }

      private:
        Connection* connection_ = nullptr;
        std::function<void()> release_;
    };
};

// A URL with the password (if any) replaced by "***", for messages.
std::string redactDatabaseUrl(std::string_view url);

// One transaction on a lease: begun by begin(), rolled back unless commit() succeeded.
class Transaction {
  public:
    explicit Transaction(Connection& connection) : connection_(connection) {}
    ~Transaction() {
        if (open_) connection_.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begin(bool write, std::string& error) {
        open_ = connection_.begin(write, error);
        return open_;
    }
    bool commit(std::string& error) {
        bool ok = connection_.commit(error);
        if (ok) open_ = false;
        return ok;
    }

  private:
    Connection& connection_;
    bool open_ = false;
};

}  // namespace zavelle::server
