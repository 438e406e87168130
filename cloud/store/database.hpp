#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/store/statement.hpp"

namespace tessaray::cloud::store {

// The SQL engine behind a connection, for the few statements that differ between them.
enum class Dialect { sqlite, postgresql };

// How a write transaction keeps what it read true while other writers run. SQLite has one
// answer for all of them: BEGIN IMMEDIATE takes the file's write lock, so writers run one after
// another. PostgreSQL writers run side by side:
enum class Isolation {
  // SERIALIZABLE: the transaction behaves as if it ran alone; when it cannot, the server aborts it
  // (SQLSTATE 40001) and Database::transaction runs the whole body again. The default, for
  // paths that read several rows or tables before they write.
  serializable,
  // READ COMMITTED: each statement sees what was committed when it started. The body locks the
  // rows it builds on (SELECT ... FOR UPDATE, see for_update()) and checks conditional updates by
  // their row counts. For the hot paths of the work queue, whose claimers must not wait for
  // each other.
  row_locks,
  // One at a time across the whole database (a transaction-level advisory lock): schema
  // migrations only, which create tables two starting processes must not both create.
  schema,
};

// One open connection to the database. The SQL given to it is the common subset of SQLite and
// PostgreSQL, with `?` parameters.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual Dialect dialect() const = 0;
  virtual Statement prepare(std::string_view sql) = 0;
  // Runs fixed SQL text with no parameters (schema changes, BEGIN/COMMIT); may hold several
  // statements separated by semicolons.
  virtual void exec(const std::string& sql) = 0;
  // Starts a transaction that writes, isolated from other writers as `isolation` says.
  virtual void begin_write(Isolation isolation) = 0;
  virtual bool in_transaction() const = 0;
  // False once the connection is broken; the pool then drops it.
  virtual bool healthy() const { return true; }
};

// " FOR UPDATE" on PostgreSQL, to append to a SELECT whose rows a row_locks transaction builds
// on (they stay locked until it ends); nothing on SQLite, whose writers already run alone.
std::string_view for_update(const Connection& c);

// begin_write() on construction, ROLLBACK on destruction unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Connection& c, Isolation isolation = Isolation::serializable);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& c_;
  bool done_ = false;
};

// True for "postgresql://…" and "postgres://…" (a PostgreSQL server); anything else names an
// SQLite file.
bool is_postgresql_url(std::string_view location);
// The location as it may be logged: a URL's password (in the user part or as a parameter) is
// replaced by "***".
std::string redacted(std::string_view location);

// The database (an SQLite file or a PostgreSQL URL) with a pool of connections shared by the
// server's threads.
class Database {
 public:
  explicit Database(const std::string& location);
  ~Database();

  class Lease {
   public:
    Lease(Database& db, std::unique_ptr<Connection> c) : db_(db), c_(std::move(c)) {}
    ~Lease();
    Lease(Lease&&) = delete;
    Connection* operator->() { return c_.get(); }
    Connection& operator*() { return *c_; }

   private:
    Database& db_;
    std::unique_ptr<Connection> c_;
  };

  // A connection for the caller's exclusive use until the lease ends.
  Lease connect();

  template <typename F>
  auto with(F&& f) {
    auto lease = connect();
    return f(*lease);
  }

  // Runs f in a write transaction and commits when it returns without throwing. When the
  // server gives the transaction up for a concurrent writer (DatabaseError::is_conflict), f runs
  // again from the start in a new transaction, so f must do nothing outside the database that
  // it cannot do twice.
  template <typename F>
  auto transaction(F&& f) {
    return transaction(Isolation::serializable, std::forward<F>(f));
  }
  template <typename F>
  auto transaction(Isolation isolation, F&& f) {
    for (int attempt = 1;; ++attempt) {
      try {
        auto lease = connect();
        Transaction tx(*lease, isolation);
        if constexpr (std::is_void_v<decltype(f(*lease))>) {
          f(*lease);
          tx.commit();
          return;
        } else {
          auto result = f(*lease);
          tx.commit();
          return result;
        }
      } catch (const DatabaseError& e) {
        if (!e.is_conflict() || attempt >= max_attempts) throw;
      }
      pause_before_retry(attempt);
    }
  }

  Dialect dialect() const { return dialect_; }
  // Where the data is, fit for logs (no password).
  std::string description() const { return redacted(location_); }

 private:
  // Runs of a transaction given up for conflicts before the conflict is reported to the caller.
  static constexpr int max_attempts = 50;
  // A short random pause that grows with the attempt, so that two conflicting writers part.
  static void pause_before_retry(int attempt);
  std::unique_ptr<Connection> open() const;
  void give_back(std::unique_ptr<Connection> c);

  std::string location_;
  Dialect dialect_;
  // A PostgreSQL server takes a limited number of connections; SQLite files have no such limit.
  std::size_t max_open_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t open_ = 0;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace tessaray::cloud::store
