#pragma once
#include <sqlite3.h>

#include <filesystem>
#include <memory>

#include "cloud/store/database.hpp"

namespace tessaray::cloud::store {

struct SqliteStatementCache;

// One open SQLite connection (WAL, foreign keys on, a busy wait so that a second process such
// as `user add` can write while the server runs). BEGIN IMMEDIATE takes the file's write lock
// at the start of a write transaction, which serialises writers.
class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(const std::filesystem::path& file);
  ~SqliteConnection() override;
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  Dialect dialect() const override { return Dialect::sqlite; }
  Statement prepare(std::string_view sql) override;
  void exec(const std::string& sql) override;
  // Every isolation is the same here: BEGIN IMMEDIATE waits for the file's write lock.
  void begin_write(Isolation) override { exec("BEGIN IMMEDIATE"); }
  bool in_transaction() const override { return !sqlite3_get_autocommit(db_); }

 private:
  sqlite3* db_ = nullptr;
  std::shared_ptr<SqliteStatementCache> cache_;
};

}  // namespace tessaray::cloud::store
