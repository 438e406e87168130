#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "cloud/store/migrations.hpp"
#include "cloud/store/postgres/sql_text.hpp"
#include "cloud/store/testing/test_postgres.hpp"

using namespace tessaray::cloud::store;
namespace fs = std::filesystem;

// Every case runs on both engines: an SQLite file and a new PostgreSQL database.
class Store : public ::testing::TestWithParam<Dialect> {
 protected:
  fs::path dir = fs::temp_directory_path() /
                 ("tx-store-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
  std::string location;

  void SetUp() override {
    if (GetParam() == Dialect::sqlite) {
      fs::create_directories(dir);
      location = (dir / "db.sqlite").string();
    } else {
      auto url = tessaray::cloud::store::testing::fresh_postgresql_database();
      if (!url) GTEST_SKIP() << url.error();
      location = *url;
    }
  }
  void TearDown() override { fs::remove_all(dir); }
  int count(Database& db, const std::string& table) {
    return db.with([&](Connection& c) {
      auto q = c.prepare("SELECT COUNT(*) FROM " + table);
      q.step();
      return static_cast<int>(q.integer(0));
    });
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, Store, ::testing::Values(Dialect::sqlite, Dialect::postgresql),
                         [](const auto& info) {
                           return info.param == Dialect::sqlite ? "sqlite" : "postgresql";
                         });

TEST_P(Store, MigrationsRunOnceEachAndLaterStepsApplyOnUpgrade) {
  std::vector<Migration> v1{{"notes", 1, "CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT NOT NULL)"}};
  {
    Database db(location);
    EXPECT_EQ(db.dialect(), GetParam());
    migrate(db, v1);
    migrate(db, v1);  // a second start changes nothing
    db.with([](Connection& c) {
      c.prepare("INSERT INTO notes (id, body) VALUES ('a', ?)").bind(1, "kept").run();
    });
  }
  auto v2 = v1;
  v2.push_back({"notes", 2, "ALTER TABLE notes ADD COLUMN title TEXT"});
  Database db(location);
  migrate(db, v2);
  EXPECT_EQ(count(db, "notes"), 1);
  EXPECT_EQ(count(db, "schema_migrations"), 2);
  // An older program must not open a database a newer one has changed.
  EXPECT_THROW(migrate(db, v1 /* knows only version 1 */), std::runtime_error)
      << "version 2 is recorded, this list stops at 1";
}

TEST_P(Store, AFailingStepLeavesNoTraceAndGapsAreRefused) {
  Database db(location);
  EXPECT_THROW(migrate(db, {{"a", 1, "CREATE TABLE t (x INTEGER); THIS IS NOT SQL"}}), DatabaseError);
  migrate(db, {{"a", 1, "CREATE TABLE t (x INTEGER)"}});  // the table was rolled back, so this works
  EXPECT_EQ(count(db, "t"), 0);
  EXPECT_THROW(migrate(db, {{"b", 2, "CREATE TABLE u (x INTEGER)"}}), std::logic_error);
}

TEST_P(Store, ParametersAreNeverSql) {
  Database db(location);
  migrate(db, {{"a", 1, "CREATE TABLE t (name TEXT, note TEXT)"}});
  const std::string hostile = "x'); DROP TABLE t; --";
  db.with([&](Connection& c) {
    // A question mark inside a quoted string is text, not a parameter.
    c.prepare("INSERT INTO t (name, note) VALUES (?, 'why? -- not a comment')").bind(1, hostile).run();
  });
  auto row = db.with([](Connection& c) {
    auto q = c.prepare("SELECT name, note FROM t WHERE note LIKE ?");
    q.bind(1, "why?%");
    EXPECT_TRUE(q.step());
    return std::pair{q.text(0), q.text(1)};
  });
  EXPECT_EQ(row.first, hostile);
  EXPECT_EQ(row.second, "why? -- not a comment");
}

TEST_P(Store, ValuesReadBackAsWritten) {
  Database db(location);
  migrate(db, {{"a", 1, "CREATE TABLE v (id TEXT PRIMARY KEY, big BIGINT, small INTEGER, label TEXT)"}});
  const std::int64_t big = 9'007'199'254'740'993;  // past 2^53 and 2^31
  db.with([&](Connection& c) {
    c.prepare("INSERT INTO v VALUES (?, ?, ?, ?)").bind_all("a", big, -7, std::string("é ünicode")).run();
    c.prepare("INSERT INTO v VALUES (?, ?, ?, ?)")
        .bind_all("b", std::optional<std::int64_t>{}, std::optional<int>{}, std::optional<std::string>{})
        .run();
  });
  db.with([&](Connection& c) {
    auto q = c.prepare("SELECT big, small, label, big > 0, small > 0, big IS NULL FROM v ORDER BY id");
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.integer(0), big);
    EXPECT_EQ(q.integer(1), -7);
    EXPECT_EQ(q.text(2), "é ünicode");
    EXPECT_EQ(q.integer(3), 1) << "a comparison reads as 1 or 0 on both engines";
    EXPECT_EQ(q.integer(4), 0);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.optional_integer(0), std::nullopt);
    EXPECT_EQ(q.optional_integer(1), std::nullopt);
    EXPECT_EQ(q.optional_text(2), std::nullopt);
    EXPECT_EQ(q.integer(5), 1);
    EXPECT_FALSE(q.step());
    EXPECT_EQ(c.prepare("UPDATE v SET small = ? WHERE small IS NULL OR small < 0").bind(1, 3).run(), 2)
        << "run() answers the changed rows";
  });
}

// Statements are reused within a connection: a reused one starts afresh, without the values of
// its last use and without the snapshot of a read it left unfinished.
TEST_P(Store, ReusedStatementsStartAfresh) {
  Database db(location);
  migrate(db, {{"a", 1, "CREATE TABLE r (id INTEGER PRIMARY KEY, label TEXT)"}});
  const std::string select = "SELECT id FROM r WHERE label = ? OR id > 0 ORDER BY id";
  const std::string insert = "INSERT INTO r (id, label) VALUES (?, ?)";
  auto reader = db.connect();
  db.with([&](Connection& c) { c.prepare(insert).bind_all(1, "one").run(); });
  {
    auto q = (*reader).prepare(select);
    q.bind(1, "one");
    ASSERT_TRUE(q.step());
    // the same text again while the first is still open
    auto again = (*reader).prepare(select);
    again.bind_null(1);
    ASSERT_TRUE(again.step());
    EXPECT_EQ(again.integer(0), 1);
  }  // both left unfinished
  db.with([&](Connection& c) { c.prepare(insert).bind_all(2, "two").run(); });
  auto q = (*reader).prepare(select);
  q.bind_null(1);
  std::vector<std::int64_t> ids;
  while (q.step()) ids.push_back(q.integer(0));
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2})) << "a read left unfinished must not keep its snapshot";

  // On SQLite a value left unbound is NULL (PostgreSQL refuses the statement): a reused insert
  // whose second value is not bound again stores NULL, not the last use's value.
  if (GetParam() != Dialect::sqlite) return;
  (*reader).prepare(insert).bind(1, 3).run();
  auto label = (*reader).prepare("SELECT label FROM r WHERE id = 3");
  ASSERT_TRUE(label.step());
  EXPECT_EQ(label.optional_text(0), std::nullopt);
}

TEST_P(Store, ViolatedConstraintsAreReportedAsSuch) {
  Database db(location);
  migrate(db, {{"a", 1,
                "CREATE TABLE p (id TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE);"
                "CREATE TABLE c (id TEXT PRIMARY KEY, p_id TEXT NOT NULL REFERENCES p(id))"}});
  db.with([](Connection& c) { c.prepare("INSERT INTO p VALUES ('1', 'a@example.com')").run(); });
  const std::vector<std::string> violations{
      "INSERT INTO p VALUES ('2', 'a@example.com')",  // unique
      "INSERT INTO p VALUES ('1', 'b@example.com')",  // primary key
      "INSERT INTO c VALUES ('x', 'missing')",        // foreign key
      "INSERT INTO p (id) VALUES ('3')",              // not null
  };
  for (const auto& sql : violations) {
    try {
      db.with([&](Connection& c) { c.prepare(sql).run(); });
      ADD_FAILURE() << sql << " was accepted";
    } catch (const DatabaseError& e) {
      EXPECT_TRUE(e.is_constraint()) << sql << ": " << e.what();
    }
  }
  try {
    db.with([](Connection& c) { c.prepare("SELECT nothing FROM nowhere").step(); });
    ADD_FAILURE() << "a bad statement ran";
  } catch (const DatabaseError& e) {
    EXPECT_FALSE(e.is_constraint()) << e.what();
  }
  // The connections that saw the errors are fine for the next request.
  EXPECT_EQ(count(db, "p"), 1);
}

TEST_P(Store, TransactionsRollBackWhenTheBodyThrows) {
  Database db(location);
  migrate(db, {{"a", 1, "CREATE TABLE t (x INTEGER UNIQUE)"}});
  EXPECT_THROW(db.transaction([](Connection& c) {
    c.prepare("INSERT INTO t VALUES (1)").run();
    c.prepare("INSERT INTO t VALUES (1)").run();  // violates UNIQUE
  }),
               DatabaseError);
  EXPECT_EQ(count(db, "t"), 0);
  // Another process (a second connection) sees committed rows.
  db.transaction([](Connection& c) { c.prepare("INSERT INTO t VALUES (2)").run(); });
  Database other(location);
  EXPECT_EQ(count(other, "t"), 1);
}

TEST_P(Store, WriteTransactionsNeverInterleave) {
  // Read, then write what was read plus one: lost updates would show as a smaller total. Two
  // pools stand for two processes; statements outside transactions wait for them too.
  Database a(location), b(location);
  migrate(a, {{"a", 1, "CREATE TABLE counter (n BIGINT NOT NULL); INSERT INTO counter VALUES (0)"}});
  constexpr int rounds = 40;
  auto add_in_transactions = [&](Database& db) {
    for (int i = 0; i < rounds; ++i)
      db.transaction([](Connection& c) {
        auto q = c.prepare("SELECT n FROM counter");
        q.step();
        const auto n = q.integer(0);
        std::this_thread::yield();
        c.prepare("UPDATE counter SET n = ?").bind(1, n + 1).run();
      });
  };
  std::thread t1([&] { add_in_transactions(a); });
  std::thread t2([&] { add_in_transactions(b); });
  std::thread t3([&] {
    for (int i = 0; i < rounds; ++i)
      b.with([](Connection& c) { c.prepare("UPDATE counter SET n = n + 1").run(); });
  });
  t1.join();
  t2.join();
  t3.join();
  a.with([&](Connection& c) {
    auto q = c.prepare("SELECT n FROM counter");
    q.step();
    EXPECT_EQ(q.integer(0), 3 * rounds);
  });
}

TEST_P(Store, RowLockTransactionsKeepWhatTheyLockedAndRunBesideEachOther) {
  Database a(location), b(location);
  migrate(a, {{"a", 1,
               "CREATE TABLE counter (id INTEGER PRIMARY KEY, n BIGINT NOT NULL);"
               " INSERT INTO counter VALUES (1, 0); INSERT INTO counter VALUES (2, 0)"}});
  // Read under a row lock, then write what was read plus one: no update is lost.
  constexpr int rounds = 40;
  auto add_one = [&](Database& db) {
    for (int i = 0; i < rounds; ++i)
      db.transaction(Isolation::row_locks, [](Connection& c) {
        auto q = c.prepare(std::string("SELECT n FROM counter WHERE id = 1") + std::string(for_update(c)));
        q.step();
        const auto n = q.integer(0);
        std::this_thread::yield();
        c.prepare("UPDATE counter SET n = ? WHERE id = 1").bind(1, n + 1).run();
      });
  };
  std::thread t1([&] { add_one(a); });
  std::thread t2([&] { add_one(b); });
  t1.join();
  t2.join();
  EXPECT_EQ(a.with([](Connection& c) {
    auto q = c.prepare("SELECT n FROM counter WHERE id = 1");
    q.step();
    return q.integer(0);
  }),
            2 * rounds);

  if (GetParam() == Dialect::sqlite) return;  // an SQLite file has one writer at a time
  // While one transaction holds row 1, another writes row 2 and commits: no lock covers the
  // whole database.
  std::promise<void> other_done;
  auto done = other_done.get_future();
  std::thread holder([&] {
    a.transaction(Isolation::row_locks, [&](Connection& c) {
      c.prepare("UPDATE counter SET n = n + 1 WHERE id = 1").run();
      done.wait_for(std::chrono::seconds(10));
    });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto started = std::chrono::steady_clock::now();
  b.transaction(Isolation::row_locks,
                [](Connection& c) { c.prepare("UPDATE counter SET n = n + 1 WHERE id = 2").run(); });
  b.with([](Connection& c) { c.prepare("UPDATE counter SET n = n + 1 WHERE id = 2").run(); });
  const auto waited = std::chrono::steady_clock::now() - started;
  other_done.set_value();
  holder.join();
  EXPECT_LT(waited, std::chrono::seconds(5)) << "the second writer waited for the first";
}

TEST_P(Store, SerializationConflictsAreRetriedAndOthersAreNot) {
  Database db(location);
  migrate(db, {{"a", 1, "CREATE TABLE t (x INTEGER UNIQUE)"}});
  int runs = 0;
  // A conflict reported by the body runs it again; any other failure ends it at once.
  db.transaction([&](Connection& c) {
    if (++runs < 3) throw DatabaseError("made up", DatabaseError::Kind::conflict);
    c.prepare("INSERT INTO t VALUES (1)").run();
  });
  EXPECT_EQ(runs, 3);
  runs = 0;
  EXPECT_THROW(db.transaction([&](Connection& c) {
    ++runs;
    c.prepare("INSERT INTO t VALUES (1)").run();
  }),
               DatabaseError);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(count(db, "t"), 1);
}

TEST(StoreText, QuestionMarksBecomeNumberedParametersOutsideQuotesAndComments) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"SELECT ? , ?", "SELECT $1 , $2"},
      {"WHERE a = '?' AND b = ?", "WHERE a = '?' AND b = $1"},
      {"WHERE a = 'it''s ?' AND b = ?", "WHERE a = 'it''s ?' AND b = $1"},
      {"SELECT \"odd?name\", ? -- why?\n, ?", "SELECT \"odd?name\", $1 -- why?\n, $2"},
      {"SELECT /* ? */ ?", "SELECT /* ? */ $1"},
      {"SELECT 'unterminated ?", "SELECT 'unterminated ?"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(postgresql::numbered_parameters(in), out) << in;
  EXPECT_TRUE(postgresql::changes_rows("  insert INTO t VALUES (1)"));
  EXPECT_TRUE(postgresql::changes_rows("UPDATE t SET x = 1"));
  EXPECT_FALSE(postgresql::changes_rows("SELECT 1"));
}

TEST(StoreText, LoggedLocationsCarryNoPassword) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"postgresql://app:s3cret@db.example:5432/tessaray", "postgresql://app:***@db.example:5432/tessaray"},
      {"postgres://app@db/tessaray?sslmode=require", "postgres://app@db/tessaray?sslmode=require"},
      {"postgresql://db/t?user=app&password=s3cret&sslmode=require",
       "postgresql://db/t?user=app&password=***&sslmode=require"},
      {"/var/lib/tessaray/cloud.sqlite", "/var/lib/tessaray/cloud.sqlite"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redacted(in), out);
}

namespace tessaray::cloud::store {
// Names the engine in the test's name.
void PrintTo(Dialect d, std::ostream* out) { *out << (d == Dialect::sqlite ? "sqlite" : "postgresql"); }
}  // namespace tessaray::cloud::store
