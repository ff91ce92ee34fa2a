/*
 * Opens a pool of SQLite or PostgreSQL connections, chosen by the URL's prefix, and lends them to
 * threads. acquire() takes a connection off the free list and wraps it in a Lease, whose end puts
 * it back and wakes a waiting thread. Callers see only the Connection interface, and results come
 * back as text cells in Rows.
 */
#include "store/Database.h"

#include <condition_variable>
#include <mutex>

#include "store/PostgresConnection.h"
#include "store/SqliteConnection.h"

namespace zavelle::server {

bool Rows::isNull(std::size_t row, std::size_t column) const {
    // A position outside the table counts as NULL, which spares text() and integer() their own
    // range checks.
    return row >= cells_.size() || column >= cells_[row].size() || !cells_[row][column];
}

std::string Rows::text(std::size_t row, std::size_t column) const {
    if (isNull(row, column)) return std::string();
    return *cells_[row][column];
}

std::int64_t Rows::integer(std::size_t row, std::size_t column) const {
    if (isNull(row, column)) return 0;
    const std::string& text = *cells_[row][column];
    std::int64_t value = 0;
    bool negative = false;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // Reading stops at the first character that is not a digit: "-12.5" gives -12, and a text
    // without leading digits gives 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

Database::Lease::Lease(Connection* connection, std::function<void()> release)
    : connection_(connection), release_(std::move(release)) {}

Database::Lease::Lease(Lease&& other) noexcept
    : connection_(other.connection_), release_(std::move(other.release_)) {
    // A moved-from std::function has no specified state, so it is emptied here; otherwise both
    // leases could return the same connection.
    other.connection_ = nullptr;
    other.release_ = nullptr;
}

Database::Lease& Database::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        // The connection held so far goes back to its pool before the other one is taken over.
        if (release_) release_();
        connection_ = other.connection_;
        release_ = std::move(other.release_);
        other.connection_ = nullptr;
        other.release_ = nullptr;
    }
    return *this;
}

Database::Lease::~Lease() {
    if (release_) release_();
}

namespace {

// A fixed set of connections; a thread waits for a free one. With `serialWrites` one write
// lease at a time (SQLite has one writer; waiting here is fairer and quicker than its lock).
class PooledDatabase : public Database {
  public:
    PooledDatabase(Dialect dialect, std::vector<std::unique_ptr<Connection>> connections,
                   bool serialWrites)
        : dialect_(dialect), connections_(std::move(connections)), serialWrites_(serialWrites) {
        for (auto& connection : connections_) free_.push_back(connection.get());
    }

    Dialect dialect() const override { return dialect_; }

    Lease acquire(bool write) override {
        std::unique_lock<std::mutex> writeLock;
        // The write lock comes before the wait for a connection, so a writer waiting its turn
        // holds none. In the other order, queued writers could take the whole pool and leave
        // readers waiting.
        if (write && serialWrites_) writeLock = std::unique_lock<std::mutex>(writeMutex_);
        Connection* connection;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The condition is tested under the lock, so a connection that is already free is
            // taken at once and a spurious wake-up goes back to waiting.
            available_.wait(lock, [&] { return !free_.empty(); });
            connection = free_.back();
            free_.pop_back();
        }
        // Done after mutex_ is released, so a slow reconnect does not hold up other threads. The
        // lease is handed out whatever the outcome; callers must heed the results of begin() and
        // run().
        if (!connection->healthy()) {
            std::string ignored;
            connection->reconnect(ignored);
        }
        // std::function needs a copyable callable and a unique_lock can only be moved, hence the
        // shared pointer.
        auto held = writeLock.owns_lock()
                        ? std::make_shared<std::unique_lock<std::mutex>>(std::move(writeLock))
                        : nullptr;
        // The callback uses this pool, so the pool must outlive its leases. The connection returns
        // before the write lock opens. A std::mutex must be unlocked by the thread that locked it,
        // so a write lease has to end on the thread that acquired it.
        return Lease(connection, [this, connection, held] {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                free_.push_back(connection);
            }
            available_.notify_one();
            if (held) held->unlock();
        });
    }

  private:
    Dialect dialect_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<Connection*> free_;
    std::mutex mutex_;
    std::condition_variable available_;
    bool serialWrites_;
    std::mutex writeMutex_;
};

}  // namespace

std::unique_ptr<Database> Database::open(std::string_view url, int connections,
                                         std::string& error) {
    // An empty pool would make acquire() wait forever.
    if (connections < 1) connections = 1;
    std::vector<std::unique_ptr<Connection>> pool;
    if (url.rfind("sqlite:", 0) == 0) {
        std::string path(url.substr(7));
        // An in-memory database belongs to a single connection, so the members of a pool would
        // each see different data.
        if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0) {
            error = "sqlite: needs the path of a database file";
            return nullptr;
        }
        for (int i = 0; i < connections; ++i) {
            auto connection = SqliteConnection::connect(path, error);
            // Connections opened before the failure are closed as the vector goes out of scope.
            if (!connection) return nullptr;
            pool.push_back(std::move(connection));
        }
        return std::make_unique<PooledDatabase>(Dialect::Sqlite, std::move(pool), true);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        for (int i = 0; i < connections; ++i) {
            auto connection = PostgresConnection::connect(std::string(url), error);
            if (!connection) return nullptr;
            pool.push_back(std::move(connection));
        }
        // PostgreSQL takes several writers at once, so write leases are not serialized.
        return std::make_unique<PooledDatabase>(Dialect::Postgres, std::move(pool), false);
    }
    error = "the database must be sqlite:PATH or postgresql://...";
    return nullptr;
}

std::string redactDatabaseUrl(std::string_view url) {
    std::string out(url);
    std::size_t scheme = out.find("://");
    if (scheme == std::string::npos) return out;
    std::size_t authority = scheme + 3;
    std::size_t at = out.find('@', authority);
    std::size_t slash = out.find('/', authority);
    // An '@' after the first slash is not part of the authority. In "u:pw@db:5432/x" the colon
    // before the '@' marks the password, giving "u:***@db:5432/x"; a colon after it belongs to the
    // port.
    if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
        std::size_t colon = out.find(':', authority);
        if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
    // A password given as a query parameter.
    std::size_t query = out.find("password=");
    if (query != std::string::npos) {
        std::size_t end = out.find('&', query);
        if (end == std::string::npos) end = out.size();
        // 9 is the length of "password=", so "password=pw&a=1" becomes "password=***&a=1".
        out.replace(query + 9, end - query - 9, "***");
    }
    return out;
}

}  // namespace zavelle::server
