#pragma once
#include <libpq-fe.h>

#include "cloud/store/database.hpp"

namespace tessaray::cloud::store {

// One connection to a PostgreSQL server, given as a URL (postgresql://user@host:port/db?...).
//
// Writers are serialised the way SQLite serialises them: a write transaction takes one
// transaction-level advisory lock (pg_advisory_xact_lock) right after BEGIN, and a statement
// that changes rows outside a transaction takes it around itself. So while a write transaction
// runs, no other connection of any process changes anything, and what it has read stays true
// until it commits; the lock ends with the transaction, also when the client dies. Reads take no
// lock. A lock wait longer than 30 s fails the statement.
class PgConnection final : public Connection {
 public:
  explicit PgConnection(const std::string& url);
  ~PgConnection() override;
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  Dialect dialect() const override { return Dialect::postgresql; }
  Statement prepare(std::string_view sql) override;
  void exec(const std::string& sql) override;
  void begin_write() override;
  bool in_transaction() const override;
  bool healthy() const override { return PQstatus(conn_) == CONNECTION_OK; }

  PGconn* raw() { return conn_; }

 private:
  PGconn* conn_ = nullptr;
};

}  // namespace tessaray::cloud::store
