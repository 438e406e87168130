#include "cloud/store/database.hpp"

#include <algorithm>
#include <random>
#include <thread>

#include "cloud/store/postgres/pg_connection.hpp"
#include "cloud/store/sqlite/sqlite_connection.hpp"

namespace tessaray::cloud::store {
namespace {
// Idle connections kept open for the next request.
constexpr std::size_t max_idle = 16;
// Connections open at once to a PostgreSQL server (its default limit is 100, shared by every
// server and worker process); a thread that finds them all busy waits this long for one.
constexpr std::size_t max_open_postgresql = 24;
constexpr auto wait_for_connection = std::chrono::seconds(30);
}  // namespace

std::string_view for_update(const Connection& c) {
  return c.dialect() == Dialect::postgresql ? " FOR UPDATE" : "";
}

Transaction::Transaction(Connection& c, Isolation isolation) : c_(c) { c_.begin_write(isolation); }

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

bool is_postgresql_url(std::string_view location) {
  return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::string redacted(std::string_view location) {
  if (!is_postgresql_url(location)) return std::string(location);
  std::string s(location);
  // postgresql://user:password@host/...
  const auto scheme = s.find("://") + 3;
  const auto at = s.find('@', scheme);
  const auto slash = s.find('/', scheme);
  if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
    const auto colon = s.find(':', scheme);
    if (colon != std::string::npos && colon < at) s.replace(colon + 1, at - colon - 1, "***");
  }
  // ...?password=secret&...
  for (std::size_t p = s.find('?'); p != std::string::npos; p = s.find('&', p + 1)) {
    if (s.compare(p + 1, 9, "password=") != 0) continue;
    const auto start = p + 10;
    const auto end = s.find('&', start);
    s.replace(start, (end == std::string::npos ? s.size() : end) - start, "***");
  }
  return s;
}

Database::Database(const std::string& location)
    : location_(location),
      dialect_(is_postgresql_url(location) ? Dialect::postgresql : Dialect::sqlite),
      max_open_(dialect_ == Dialect::postgresql ? max_open_postgresql : SIZE_MAX) {
  // Open once now so that a bad location fails at start-up rather than on the first request.
  idle_.push_back(open());
  open_ = 1;
}

Database::~Database() = default;

void Database::pause_before_retry(int attempt) {
  thread_local std::minstd_rand random{std::random_device{}()};
  const int ceiling_ms = std::min(100, 2 << std::min(attempt, 6));
  std::this_thread::sleep_for(
      std::chrono::microseconds(std::uniform_int_distribution<int>(100, ceiling_ms * 1000)(random)));
}

std::unique_ptr<Connection> Database::open() const {
  if (dialect_ == Dialect::postgresql) return std::make_unique<PgConnection>(location_);
  return std::make_unique<SqliteConnection>(location_);
}

Database::Lease Database::connect() {
  {
    std::unique_lock lock(mutex_);
    const bool free =
        freed_.wait_for(lock, wait_for_connection, [&] { return !idle_.empty() || open_ < max_open_; });
    if (!free) throw DatabaseError("no free database connection after 30 s (" + description() + ")");
    if (!idle_.empty()) {
      auto c = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(c));
    }
    ++open_;
  }
  try {
    return Lease(*this, open());
  } catch (...) {
    std::lock_guard lock(mutex_);
    --open_;
    freed_.notify_one();
    throw;
  }
}

void Database::give_back(std::unique_ptr<Connection> c) {
  std::lock_guard lock(mutex_);
  // A connection left inside a transaction (an exception escaped) or broken is dropped, not reused.
  if (c->healthy() && !c->in_transaction() && idle_.size() < max_idle) {
    idle_.push_back(std::move(c));
  } else {
    --open_;
  }
  freed_.notify_one();
}

Database::Lease::~Lease() {
  if (c_) db_.give_back(std::move(c_));
}

}  // namespace tessaray::cloud::store
