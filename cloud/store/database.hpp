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
  // Starts a transaction that writes. Write transactions of all connections and processes on the
  // same database run one after another, so a transaction's reads stay true until it commits.
  virtual void begin_write() = 0;
  virtual bool in_transaction() const = 0;
  // False once the connection is broken; the pool then drops it.
  virtual bool healthy() const { return true; }
};

// begin_write() on construction, ROLLBACK on destruction unless commit() was called.
class Transaction {
 public:
  explicit Transaction(Connection& c);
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

  // Runs f in a write transaction and commits when it returns without throwing.
  template <typename F>
  auto transaction(F&& f) {
    auto lease = connect();
    Transaction tx(*lease);
    if constexpr (std::is_void_v<decltype(f(*lease))>) {
      f(*lease);
      tx.commit();
    } else {
      auto result = f(*lease);
      tx.commit();
      return result;
    }
  }

  Dialect dialect() const { return dialect_; }
  // Where the data is, fit for logs (no password).
  std::string description() const { return redacted(location_); }

 private:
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
