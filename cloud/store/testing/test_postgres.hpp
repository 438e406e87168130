#pragma once
#include <expected>
#include <string>

namespace tessaray::cloud::store::testing {

// The URL of a new, empty database on the tests' PostgreSQL server, or why there is none (no
// PostgreSQL installed): tests then skip with that text, e.g.
//
//   auto url = fresh_postgresql_database();
//   if (!url) GTEST_SKIP() << url.error();
//
// Under CTest the server is the one the "postgres" fixture started (TESSARAY_TEST_POSTGRES names
// its state folder); a test program run by hand starts its own on first use and stops it at exit.
// A server that is installed but fails to start throws.
std::expected<std::string, std::string> fresh_postgresql_database();

// True when TESSARAY_TEST_CLOUD_DATABASE=postgresql: the test clouds keep their tables in
// PostgreSQL instead of SQLite (CTest runs the module tests once more that way).
bool cloud_tests_use_postgresql();

}  // namespace tessaray::cloud::store::testing
