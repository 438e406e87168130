#include "cloud/store/migrations.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>

using namespace tessaray::cloud::store;
namespace fs = std::filesystem;

class Store : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("tx-store-" + std::to_string(::getpid()) + "-" +
                                              std::to_string(std::random_device{}()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  int count(Database& db, const std::string& table) {
    return db.with([&](Connection& c) {
      auto q = c.prepare("SELECT COUNT(*) FROM " + table);
      q.step();
      return static_cast<int>(q.integer(0));
    });
  }
};

TEST_F(Store, MigrationsRunOnceEachAndLaterStepsApplyOnUpgrade) {
  std::vector<Migration> v1{{"notes", 1, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT NOT NULL)"}};
  {
    Database db(dir / "db.sqlite");
    migrate(db, v1);
    migrate(db, v1);  // a second start changes nothing
    db.with([](Connection& c) { c.prepare("INSERT INTO notes (body) VALUES (?)").bind(1, "kept").run(); });
  }
  auto v2 = v1;
  v2.push_back({"notes", 2, "ALTER TABLE notes ADD COLUMN title TEXT"});
  Database db(dir / "db.sqlite");
  migrate(db, v2);
  EXPECT_EQ(count(db, "notes"), 1);
  EXPECT_EQ(count(db, "schema_migrations"), 2);
  // An older program must not open a database a newer one has changed.
  EXPECT_THROW(migrate(db, v1 /* knows only version 1 */ ), std::runtime_error)
      << "version 2 is recorded, this list stops at 1";
}

TEST_F(Store, AFailingStepLeavesNoTraceAndGapsAreRefused) {
  Database db(dir / "db.sqlite");
  EXPECT_THROW(migrate(db, {{"a", 1, "CREATE TABLE t (x); THIS IS NOT SQL"}}), DatabaseError);
  migrate(db, {{"a", 1, "CREATE TABLE t (x)"}});  // the table was rolled back, so this works
  EXPECT_EQ(count(db, "t"), 0);
  EXPECT_THROW(migrate(db, {{"b", 2, "CREATE TABLE u (x)"}}), std::logic_error);
}

TEST_F(Store, ParametersAreNeverSql) {
  Database db(dir / "db.sqlite");
  migrate(db, {{"a", 1, "CREATE TABLE t (name TEXT)"}});
  const std::string hostile = "x'); DROP TABLE t; --";
  db.with([&](Connection& c) { c.prepare("INSERT INTO t (name) VALUES (?)").bind(1, hostile).run(); });
  auto name = db.with([](Connection& c) {
    auto q = c.prepare("SELECT name FROM t");
    q.step();
    return q.text(0);
  });
  EXPECT_EQ(name, hostile);
}

TEST_F(Store, TransactionsRollBackWhenTheBodyThrows) {
  Database db(dir / "db.sqlite");
  migrate(db, {{"a", 1, "CREATE TABLE t (x INTEGER UNIQUE)"}});
  EXPECT_THROW(db.transaction([](Connection& c) {
    c.prepare("INSERT INTO t VALUES (1)").run();
    c.prepare("INSERT INTO t VALUES (1)").run();  // violates UNIQUE
  }),
               DatabaseError);
  EXPECT_EQ(count(db, "t"), 0);
  // Another process (a second connection) sees committed rows.
  db.transaction([](Connection& c) { c.prepare("INSERT INTO t VALUES (2)").run(); });
  Database other(dir / "db.sqlite");
  EXPECT_EQ(count(other, "t"), 1);
}
