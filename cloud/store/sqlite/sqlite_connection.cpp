#include "cloud/store/sqlite/sqlite_connection.hpp"

#include <memory>
#include <string>
#include <unordered_map>

namespace tessaray::cloud::store {

// Prepared statements of one connection kept for reuse: preparing costs more than most of the
// queries themselves. Shared with the statements so that one outliving its connection still
// finalizes itself.
struct SqliteStatementCache {
  static constexpr std::size_t capacity = 128;
  sqlite3* db = nullptr;
  bool closed = false;
  std::unordered_map<std::string, sqlite3_stmt*> idle;

  void finalize_all() {
    for (auto& [sql, stmt] : idle) sqlite3_finalize(stmt);
    idle.clear();
  }
};

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& step, int rc) {
  const bool constraint = (rc & 0xff) == SQLITE_CONSTRAINT;
  throw DatabaseError(step + ": " + sqlite3_errmsg(db),
                      constraint ? DatabaseError::Kind::constraint : DatabaseError::Kind::other);
}

class SqliteStatement final : public StatementBackend {
 public:
  SqliteStatement(std::shared_ptr<SqliteStatementCache> cache, std::string_view sql)
      : cache_(std::move(cache)), db_(cache_->db), sql_(sql) {
    if (auto it = cache_->idle.find(sql_); it != cache_->idle.end()) {
      stmt_ = it->second;
      cache_->idle.erase(it);
      return;
    }
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK) fail(db_, "prepare statement", rc);
  }
  // Back to the cache, reset (which also ends the read it may hold) and without its values.
  ~SqliteStatement() override {
    if (cache_->closed || cache_->idle.size() >= SqliteStatementCache::capacity) {
      sqlite3_finalize(stmt_);
      return;
    }
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (!cache_->idle.emplace(std::move(sql_), stmt_).second) sqlite3_finalize(stmt_);
  }

  void bind_text(int index, std::string_view text) override {
    const int rc =
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail(db_, "bind text", rc);
  }
  void bind_integer(int index, std::int64_t value) override {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) fail(db_, "bind integer", rc);
  }
  void bind_null(int index) override {
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) fail(db_, "bind null", rc);
  }
  bool step() override {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "run statement", rc);
  }
  int run() override {
    while (step()) {
    }
    return sqlite3_changes(db_);
  }
  bool is_null(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::string text(int column) const override {
    const auto* p = sqlite3_column_text(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string{};
  }
  std::int64_t integer(int column) const override { return sqlite3_column_int64(stmt_, column); }

 private:
  std::shared_ptr<SqliteStatementCache> cache_;
  sqlite3* db_;
  std::string sql_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file)
    : cache_(std::make_shared<SqliteStatementCache>()) {
  const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw DatabaseError("open database " + file.string() + ": " + msg);
  }
  cache_->db = db_;
  sqlite3_busy_timeout(db_, 10000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA foreign_keys=ON");
  exec("PRAGMA synchronous=NORMAL");
}

SqliteConnection::~SqliteConnection() {
  cache_->finalize_all();
  cache_->closed = true;
  sqlite3_close_v2(db_);
}

Statement SqliteConnection::prepare(std::string_view sql) {
  return Statement(std::make_unique<SqliteStatement>(cache_, sql));
}

void SqliteConnection::exec(const std::string& sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw DatabaseError("execute SQL: " + msg, (rc & 0xff) == SQLITE_CONSTRAINT
                                                   ? DatabaseError::Kind::constraint
                                                   : DatabaseError::Kind::other);
  }
}

}  // namespace tessaray::cloud::store
