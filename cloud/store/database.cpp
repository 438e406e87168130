#include "cloud/store/database.hpp"

namespace tessaray::cloud::store {

Connection::Connection(const std::filesystem::path& file) {
  const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw DatabaseError("open database " + file.string() + ": " + msg, rc);
  }
  sqlite3_busy_timeout(db_, 10000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA foreign_keys=ON");
  exec("PRAGMA synchronous=NORMAL");
}

Connection::~Connection() { sqlite3_close_v2(db_); }

void Connection::exec(const std::string& sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw DatabaseError("execute SQL: " + msg, rc);
  }
}

Transaction::Transaction(Connection& c) : c_(c) { c_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) {
    try {
      c_.exec("ROLLBACK");
    } catch (...) {
      // The transaction is gone either way; nothing more can be done here.
    }
  }
}

void Transaction::commit() {
  c_.exec("COMMIT");
  done_ = true;
}

Database::Database(std::filesystem::path file) : file_(std::move(file)) {
  // Open once now so that a bad path fails at start-up rather than on the first request.
  auto first = std::make_unique<Connection>(file_);
  idle_.push_back(std::move(first));
}

Database::Lease Database::connect() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(c));
    }
  }
  return Lease(*this, std::make_unique<Connection>(file_));
}

Database::Lease::~Lease() {
  if (!c_) return;
  // A connection left inside a transaction (an exception escaped) is dropped, not reused.
  if (!sqlite3_get_autocommit(c_->handle())) return;
  std::lock_guard lock(db_.mutex_);
  if (db_.idle_.size() < 16) db_.idle_.push_back(std::move(c_));
}

}  // namespace tessaray::cloud::store
