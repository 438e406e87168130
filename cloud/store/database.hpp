#pragma once
#include "cloud/store/statement.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaray::cloud::store {

// One open SQLite connection (WAL, foreign keys on, a busy wait so that a second process such
// as `user add` can write while the server runs).
class Connection {
 public:
  explicit Connection(const std::filesystem::path& file);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  // Runs fixed SQL text with no parameters (schema changes, pragmas, BEGIN/COMMIT).
  void exec(const std::string& sql);
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// BEGIN IMMEDIATE on construction, ROLLBACK on destruction unless commit() was called.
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

// The database file with a small pool of connections shared by the server's worker threads.
class Database {
 public:
  explicit Database(std::filesystem::path file);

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

  // Runs f in a transaction and commits when it returns without throwing.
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

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace tessaray::cloud::store
