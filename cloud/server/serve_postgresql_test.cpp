// `tessaray-cloud serve --database postgresql://…` as a process: an account signed up through the
// sign-in form, a project and a run made over HTTP and computed, everything kept in PostgreSQL,
// and no password of the URL in the log.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "cloud/common/text.hpp"
#include "cloud/crypto/hashing.hpp"
#include "cloud/layout/test_fixtures.hpp"
#include "cloud/server/test_cloud.hpp"
#include "cloud/store/database.hpp"
#include "cloud/store/testing/test_postgres.hpp"
#include "tessaray/settings.hpp"

using namespace tessaray::cloud;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The server process, its standard output and error in files; SIGTERM (then SIGKILL) at the end.
class ServerProcess {
 public:
  ServerProcess(const fs::path& dir, const std::vector<std::string>& args)
      : out_(dir / "out.log"), err_(dir / "err.log") {
    pid_ = ::fork();
    if (pid_ == 0) {
      // The redirected descriptors survive execv(), so what the server prints lands in these
      // files, where port() and log() read it.
      std::freopen(out_.c_str(), "w", stdout);
      std::freopen(err_.c_str(), "w", stderr);
      std::vector<char*> argv{const_cast<char*>(TESSARAY_CLOUD_BIN)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      // execv() finds the end of the arguments by this null pointer.
      argv.push_back(nullptr);
      ::execv(TESSARAY_CLOUD_BIN, argv.data());
      // Reached only when execv() failed. _Exit() ends the child without running exit handlers or
      // flushing buffers copied from the test process, which would otherwise repeat the parent's
      // output.
      std::_Exit(127);
    }
  }
  ~ServerProcess() {
    // After a failed fork pid_ is -1, and kill(-1, ...) would signal every process this user may
    // signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Gives the server 100 checks 50 ms apart, about 5 s, to end on its own before SIGKILL.
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string log() const { return read(out_) + read(err_); }
  // The port it announced, waiting at most 30 s.
  int port() const {
    static const std::regex announced(R"(listening on http://127\.0\.0\.1:(\d+))");
    for (int i = 0; i < 300; ++i) {
      std::smatch m;
      // Kept in a variable because the match m holds iterators into this string.
      const auto out = read(out_);
      if (std::regex_search(out, m, announced)) return std::stoi(m[1]);
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // ADD_FAILURE() records the failure but does not leave the function; the caller has to stop on
    // the 0, as the test does with ASSERT_GT.
    ADD_FAILURE() << "tessaray-cloud announced no address within 30 s:\n" << log();
    return 0;
  }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
};

// Checks the status and takes the data member out of the success envelope; a body without one is
// returned whole. It uses EXPECT, since the ASSERT macros need a function that returns void, so
// the test goes on after a wrong status.
json data_of(const httplib::Result& r, int status) {
  EXPECT_TRUE(r) << "no answer";
  if (!r) return json();
  EXPECT_EQ(r->status, status) << r->body;
  const auto body = json::parse(r->body, nullptr, false);
  return body.is_object() && body.contains("data") ? body["data"] : body;
}

std::string form(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  // Keys and values are both encoded, so an ampersand or equals sign inside a value cannot split a
  // pair.
  for (const auto& [k, v] : pairs)
    out += (out.empty() ? "" : "&") + common::url_encode(k) + "=" + common::url_encode(v);
  return out;
}

// One rectangular plot of 120 m by 80 m near Jodhpur.
std::string site_kml() {
  std::string ring;
  // Offsets in metres from the corner 73.1, 26.2, with the first point repeated to close the ring.
  // The division turns them into degrees: 120 / 99900 is about 0.001201, so the eastern side is at
  // 73.101201, and 80 / 110574 is about 0.000723, so the northern side is at 26.200723.
  for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {120, 0}, {120, 80}, {0, 80}, {0, 0}})
    ring += std::to_string(73.1 + x / 99900.0) + "," + std::to_string(26.2 + y / 110574.0) + ",0 ";
  return R"(<?xml version="1.0" encoding="UTF-8"?><kml xmlns="http://www.opengis.net/kml/2.2"><Document>)"
         "<Placemark><name>Plot A</name><Polygon><outerBoundaryIs><LinearRing><coordinates>" +
         ring + "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark></Document></kml>";
}

}  // namespace

// Drives a real server process through sign-up, upload, project and run, then opens the database
// itself to see that the rows are there. The process lives in an inner block, so it has ended
// before the tables are counted and its directory is removed.
TEST(ServeOnPostgresql, SignUpProjectAndRunOverHttpKeepEverythingInTheDatabase) {
  auto url = store::testing::fresh_postgresql_database();
  if (!url) GTEST_SKIP() << url.error();
  // The test server trusts its socket, so a password is accepted and ignored: enough to see
  // that the log never shows it.
  const std::string secret = "n0t-in-the-log";
  const auto with_password =
      std::regex_replace(*url, std::regex("^postgresql:///"), "postgresql://postgres:" + secret + "@/");
  // The random name keeps test runs on one machine out of each other's directories.
  const auto dir = fs::temp_directory_path() / ("tx-serve-pg-" + crypto::uuid_v4());
  fs::create_directories(dir);
  {
    // Port 0 lets the system pick a free port, which the test learns from the announced line.
    ServerProcess server(dir, {"serve", "--listen", "127.0.0.1:0", "--data", (dir / "data").string(),
                               "--database", with_password, "--pvgis-url=", "--nasa-power-url="});
    const int port = server.port();
    ASSERT_GT(port, 0);
    httplib::Client http("127.0.0.1", port);
    http.set_read_timeout(30, 0);

    // Sign-up through the form, then the code for tokens (PKCE, RFC 7636 appendix B values).
    const std::string client_id(tessaray::settings::oauth_client_id);
    // Nothing needs to listen here: the client does not follow redirects by default, so the code
    // is read from the Location header.
    const std::string redirect = "http://127.0.0.1:53283";
    const std::vector<std::pair<std::string, std::string>> authorize{
        {"response_type", "code"},
        {"client_id", client_id},
        {"redirect_uri", redirect},
        {"scope", "profile email offline_access"},
        {"state", "s1"},
        {"code_challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
        {"code_challenge_method", "S256"},
        {"action", "signup"},
        {"name", "Ada"},
        {"email", "ada@example.com"},
        {"password", "analytical engine"}};
    auto signed_up = http.Post("/oauth/authorize", form(authorize), "application/x-www-form-urlencoded");
    ASSERT_TRUE(signed_up && signed_up->status == 302) << (signed_up ? signed_up->body : "no answer");
    const auto location = signed_up->get_header_value("Location");
    // Parses what follows the question mark: from ...?code=abc&state=s1 it takes abc.
    const auto code = common::parse_form(location.substr(location.find('?') + 1))["code"];
    const auto tokens =
        data_of(http.Post("/oauth/token",
                          form({{"grant_type", "authorization_code"},
                                {"code", code},
                                {"redirect_uri", redirect},
                                {"client_id", client_id},
                                {"code_verifier", "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"}}),
                          "application/x-www-form-urlencoded"),
                200);
    // A token answer without access_token gives an empty token, which authenticate() refuses, so
    // the failure shows up as a 401 in the calls below.
    const httplib::Headers auth{{"Authorization", "Bearer " + tokens.value("access_token", "")}};
    auto post = [&](const std::string& path, const json& body) {
      return http.Post(path, auth, body.dump(), "application/json");
    };

    // A project from an uploaded site, and a run on it, computed to the end.
    const auto kml = site_kml();
    // The same hash is declared for the upload and again for the project, and the size is that of
    // the exact bytes sent.
    const auto sha = crypto::sha256_hex(kml);
    const auto up =
        data_of(post("/v2/blobs/kmz-upload-url", {{"kmzSha256", sha}, {"kmzSize", kml.size()}}), 200);
    // Sent without the Authorization header, unlike the API calls around it.
    ASSERT_EQ(http.Put(testkit::path_of(up["uploadUrl"]), kml, "application/vnd.google-earth.kmz")->status,
              200);
    const auto project = data_of(
        post("/v2/projects", {{"name", "Site"}, {"kmzBlobUrl", up["blobUrl"]}, {"kmzSha256", sha}}), 201);
    const std::string project_id = project["id"];
    data_of(post("/v2/projects/" + project_id + "/parse-kmz", json::object()), 200);
    const auto params = layout::testing::default_params();
    const auto run = data_of(
        post("/v2/projects/" + project_id + "/runs",
             {{"name", "First"}, {"params", params}, {"inputsSnapshot", params}, {"idempotencyKey", "k1"}}),
        201)["run"];
    json detail;
    // Polls up to 600 times, 100 ms apart, so for a minute plus the time of the requests. FAILED
    // ends the loop too, so a failed run is reported at once.
    for (int i = 0; i < 600; ++i) {
      detail = data_of(http.Get("/v2/projects/" + project_id + "/runs/" + run["id"].get<std::string>(), auth),
                       200);
      if (detail["status"] == "DONE" || detail["status"] == "FAILED") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(detail["status"], "DONE") << detail.dump().substr(0, 2000);
    const auto list = data_of(http.Get("/v2/projects", auth), 200);
    ASSERT_TRUE(list.is_array());
    // The database was created fresh for this test, so exactly one project is expected.
    EXPECT_EQ(list.size(), 1u);

    const auto log = server.log();
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    // Shows that the URL was logged with its password masked; without this, the check above would
    // also pass on an empty log.
    EXPECT_NE(log.find("postgresql://postgres:***@/"), std::string::npos) << log;
  }

  // The rows are in PostgreSQL, and no SQLite file was made.
  store::Database db(*url);
  db.with([](store::Connection& c) {
    for (const char* table : {"users", "projects", "runs", "run_slices", "blobs"}) {
      // COUNT(*) yields one row even for an empty table, so a single step() is enough.
      auto q = c.prepare(std::string("SELECT COUNT(*) FROM ") + table);
      q.step();
      EXPECT_GE(q.integer(0), 1) << table;
    }
  });
  EXPECT_FALSE(fs::exists(dir / "data" / "cloud.sqlite"));
  // A failed ASSERT returns before this, which leaves the directory and its logs in place for a
  // look.
  fs::remove_all(dir);
}
