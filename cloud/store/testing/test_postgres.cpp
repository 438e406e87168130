/*
 * Gives each caller a newly created database on one PostgreSQL server that the whole process
 * shares. The first call finds that server through a state folder, either named by the environment
 * or filled by a script run here, and remembers the URL or the skip reason found there. Later
 * calls take the remembered answer under a lock, connect to the server and create another
 * database.
 */
#include "cloud/store/testing/test_postgres.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "cloud/common/test_env.hpp"
#include "cloud/store/postgres/pg_connection.hpp"

namespace tessaray::cloud::store::testing {
namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  auto text = s.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so each one closes the string, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

int run_script(const std::string& command, const fs::path& state) {
  const std::string line =
      shell_quoted(TESSARAY_TEST_POSTGRES_SCRIPT) + " " + command + " " + shell_quoted(state);
  return std::system(line.c_str());
}

// A server this process started itself; stopped when the process ends.
struct OwnServer {
  fs::path state = fs::temp_directory_path() / ("tx-pg-state-" + std::to_string(::getpid()));
  ~OwnServer() {
    run_script("stop", state);
    std::error_code ec;
    fs::remove_all(state, ec);
  }
};

// The server's URL, or why there is none.
std::expected<std::string, std::string> server_url() {
  static std::mutex m;
  static std::optional<std::expected<std::string, std::string>> known;
  static std::unique_ptr<OwnServer> own;
  std::lock_guard lock(m);
  // A skip is remembered just like a URL, but a throw below leaves this empty, so the next call
  // tries again.
  if (known) return *known;
  fs::path state;
  if (const auto s = common::test_env("TESSARAY_TEST_POSTGRES")) {
    state = *s;
  } else {
    own = std::make_unique<OwnServer>();
    state = own->state;
    if (run_script("start", state) != 0) throw std::runtime_error("the PostgreSQL test server did not start");
  }
  if (fs::exists(state / "url"))
    known = read_file(state / "url");
  else if (fs::exists(state / "skipped"))
    known = std::unexpected("PostgreSQL tests skipped: " + read_file(state / "skipped"));
  else
    throw std::runtime_error("no PostgreSQL test server in " + state.string() + " (did its start fail?)");
  return *known;
}

// The URL with its database name replaced: the server URLs here always name "/postgres?".
std::string with_database(const std::string& url, const std::string& name) {
  const auto at = url.find("/postgres?");
  if (at == std::string::npos)
    throw std::runtime_error("the test server URL must name the database postgres");
  // "/postgres" is nine characters long, so skipping nine keeps the question mark and the
  // parameters: h/postgres?x=1 with tx_1 gives h/tx_1?x=1.
  return url.substr(0, at) + "/" + name + url.substr(at + 9);
}

}  // namespace

std::expected<std::string, std::string> fresh_postgresql_database() {
  auto url = server_url();
  if (!url) return url;
  static std::atomic<int> counter{0};
  // The process id separates test programs running at once and the counter separates calls within
  // one. Only lower-case letters, digits and underscores occur, so the name needs no quoting in
  // the SQL.
  const std::string name = "tx_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + "_" +
                           std::to_string(std::random_device{}() % 1000000);
  PgConnection admin(*url);
  admin.exec("CREATE DATABASE " + name);
  return with_database(*url, name);
}

bool cloud_tests_use_postgresql() { return common::test_env("TESSARAY_TEST_CLOUD_DATABASE") == "postgresql"; }

}  // namespace tessaray::cloud::store::testing
