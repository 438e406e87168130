#pragma once
#include <libpq-fe.h>

#include "cloud/store/database.hpp"

namespace tessaray::cloud::store {

// One connection to a PostgreSQL server, given as a URL (postgresql://user@host:port/db?...).
//
// Writers run side by side. A write transaction is SERIALIZABLE or READ COMMITTED with row locks,
// as its caller asks (Isolation); a conflict with another writer (SQLSTATE 40001, or 40P01 for a
// deadlock) is reported as DatabaseError::is_conflict, and Database::transaction runs the
// transaction again. A statement that changes rows outside a transaction runs on its own
// (READ COMMITTED) and is sent again after such a conflict. Only schema migrations take an
// advisory lock that orders them across processes. A lock wait longer than 30 s fails the
// statement.
class PgConnection final : public Connection {
 public:
  explicit PgConnection(const std::string& url);
  ~PgConnection() override;
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  Dialect dialect() const override { return Dialect::postgresql; }
  Statement prepare(std::string_view sql) override;
  void exec(const std::string& sql) override;
  void begin_write(Isolation isolation) override;
  bool in_transaction() const override;
  bool healthy() const override { return PQstatus(conn_) == CONNECTION_OK; }

  PGconn* raw() { return conn_; }

 private:
  PGconn* conn_ = nullptr;
};

}  // namespace tessaray::cloud::store
