#include "cloud/store/postgres/pg_connection.hpp"

#include <charconv>
#include <cstdlib>
#include <vector>

#include "cloud/store/postgres/sql_text.hpp"

namespace tessaray::cloud::store {
namespace {

// The advisory lock of schema migrations: one number for the whole database.
constexpr const char* take_schema_lock = "SELECT pg_advisory_xact_lock(7365432117)";

// A statement outside a transaction that the server gave up for a conflict is sent again up to
// this many times.
constexpr int max_statement_attempts = 5;

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Throws unless the result is a success; SQLSTATE class 23 is a violated constraint, 40001
// (serialization failure) and 40P01 (deadlock) a conflict with another writer.
Result checked(PGconn* conn, PGresult* raw, const std::string& step) {
  Result r(raw);
  const auto status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
  const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = r ? PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  const std::string message = primary ? primary : trimmed(PQerrorMessage(conn));
  const std::string_view code = state ? state : "";
  const auto kind = code.starts_with("23")               ? DatabaseError::Kind::constraint
                    : code == "40001" || code == "40P01" ? DatabaseError::Kind::conflict
                                                         : DatabaseError::Kind::other;
  throw DatabaseError(step + ": " + message + (state ? std::string(" (SQLSTATE ") + state + ")" : ""), kind);
}

class PgStatement final : public StatementBackend {
 public:
  PgStatement(PgConnection& c, std::string_view sql)
      : c_(c), sql_(postgresql::numbered_parameters(sql)), writes_(postgresql::changes_rows(sql)) {}

  void bind_text(int index, std::string_view text) override { slot(index) = std::string(text); }
  void bind_integer(int index, std::int64_t value) override { slot(index) = std::to_string(value); }
  void bind_null(int index) override { slot(index).reset(); }

  bool step() override {
    if (!res_) execute();
    return ++row_ < PQntuples(res_.get());
  }
  int run() override {
    if (!res_) execute();
    return std::atoi(PQcmdTuples(res_.get()));
  }
  bool is_null(int column) const override { return PQgetisnull(res_.get(), row_, column) != 0; }
  std::string text(int column) const override {
    return std::string(PQgetvalue(res_.get(), row_, column),
                       static_cast<std::size_t>(PQgetlength(res_.get(), row_, column)));
  }
  std::int64_t integer(int column) const override {
    const std::string_view v(PQgetvalue(res_.get(), row_, column),
                             static_cast<std::size_t>(PQgetlength(res_.get(), row_, column)));
    if (v == "t") return 1;  // booleans answer t and f
    if (v == "f") return 0;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec == std::errc{} && end == v.data() + v.size()) return n;
    // A fraction (numeric, real) is cut to its whole part, as SQLite does.
    return static_cast<std::int64_t>(std::strtod(std::string(v).c_str(), nullptr));
  }

 private:
  std::optional<std::string>& slot(int index) {
    if (index < 1) throw DatabaseError("bind parameter: positions start at 1");
    if (params_.size() < static_cast<std::size_t>(index)) params_.resize(static_cast<std::size_t>(index));
    return params_[static_cast<std::size_t>(index) - 1];
  }

  // Runs the statement once, with every parameter sent as text of a type the server infers from
  // where the parameter stands; the whole answer is kept for step().
  void execute() {
    std::vector<const char*> values;
    values.reserve(params_.size());
    for (const auto& p : params_) values.push_back(p ? p->c_str() : nullptr);
    auto send = [&] {
      return checked(c_.raw(),
                     PQexecParams(c_.raw(), sql_.c_str(), static_cast<int>(values.size()), nullptr,
                                  values.data(), nullptr, nullptr, 0),
                     "run statement");
    };
    if (!writes_ || c_.in_transaction()) {
      res_ = send();
      return;
    }
    // On its own, the statement is its own transaction: after a conflict nothing of it was kept.
    for (int attempt = 1;; ++attempt) {
      try {
        res_ = send();
        return;
      } catch (const DatabaseError& e) {
        if (!e.is_conflict() || attempt >= max_statement_attempts) throw;
      }
    }
  }

  PgConnection& c_;
  std::string sql_;
  bool writes_;
  std::vector<std::optional<std::string>> params_;
  Result res_;
  int row_ = -1;
};

}  // namespace

PgConnection::PgConnection(const std::string& url) {
  // A server that does not answer fails the start within 10 s unless the URL says otherwise
  // (the URL's own connect_timeout comes later and wins).
  const char* keys[] = {"connect_timeout", "dbname", nullptr};
  const char* values[] = {"10", url.c_str(), nullptr};
  conn_ = PQconnectdbParams(keys, values, 1);
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
    const std::string msg = conn_ ? trimmed(PQerrorMessage(conn_)) : "out of memory";
    PQfinish(conn_);
    conn_ = nullptr;
    throw DatabaseError("connect to database " + redacted(url) + ": " + msg);
  }
  // Notices (such as "relation already exists, skipping") are not errors; keep them out of stderr.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  exec("SET lock_timeout = '30s'");
}

PgConnection::~PgConnection() { PQfinish(conn_); }

Statement PgConnection::prepare(std::string_view sql) {
  return Statement(std::make_unique<PgStatement>(*this, sql));
}

void PgConnection::exec(const std::string& sql) { checked(conn_, PQexec(conn_, sql.c_str()), "execute SQL"); }

void PgConnection::begin_write(Isolation isolation) {
  switch (isolation) {
    case Isolation::serializable:
      exec("BEGIN ISOLATION LEVEL SERIALIZABLE");
      return;
    case Isolation::row_locks:
      exec("BEGIN ISOLATION LEVEL READ COMMITTED");
      return;
    case Isolation::schema:
      exec(std::string("BEGIN ISOLATION LEVEL READ COMMITTED; ") + take_schema_lock);
      return;
  }
}

bool PgConnection::in_transaction() const { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }

}  // namespace tessaray::cloud::store
