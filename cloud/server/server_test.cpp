/*
 * Runs whole clouds inside the test process and checks over real connections how they treat
 * tokens, size limits, slow uploads, refused text, internal errors and logging. The Api tests
 * share one cloud, made before the first and destroyed after the last, so rows of one test stay
 * there for the next; each test adds a user of its own. Ordinary requests go through an HTTP
 * client, while oversized targets, hand-made chunks and unfinished uploads are written to a socket
 * as raw bytes. The Config tests need no server: they check how flags and environment values
 * become settings.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <future>
#include <map>
#include <sstream>
#include <thread>

#include "cloud/common/time.hpp"
#include "cloud/crypto/encoding.hpp"
#include "cloud/crypto/hashing.hpp"
#include "cloud/server/http/test_socket.hpp"
#include "cloud/server/test_cloud.hpp"

using namespace tessaray::cloud;
using nlohmann::json;
using testkit::TestCloud;

namespace {

// A module from outside the core, as a later folder would add one: its own table (migration)
// and its own routes, one of which fails with an internal error.
class NotesModule final : public server::Module {
 public:
  std::vector<store::Migration> migrations() const override {
    // Both columns are NOT NULL, so the handler below has to supply a value for each, even when
    // the request leaves one out.
    return {{"notes-test", 1, "CREATE TABLE notes_test (user_id TEXT NOT NULL, body TEXT NOT NULL)"}};
  }
  void start(server::Context& ctx, server::Router& router) override {
    // The handlers run after start() has returned, so they capture a copy of this pointer and not
    // a reference to something local. The database must outlive the routes.
    auto* db = &ctx.db;
    router.post("/v2/test/notes", [db](const server::ApiRequest& r) {
      const auto body = r.json_object();
      db->with([&](store::Connection& c) {
        // Values are bound in the order of the table's columns. A request without "body" stores an
        // empty string, and the owner is taken from r.user, not from what was posted.
        c.prepare("INSERT INTO notes_test VALUES (?, ?)")
            .bind_all(r.user.user_id, body.value("body", ""))
            .run();
      });
      return server::Reply::created({{"owner", r.user.user_id}});
    });
    // The return type is written out because the lambda only throws: it would otherwise be deduced
    // as void, which does not fit a handler that returns a Reply.
    router.get("/v2/test/boom", [](const server::ApiRequest&) -> server::Reply {
      // InternalErrorsHideTheirCause searches the answer for "sqlite" and "secret_internals". Keep
      // both words here, or that test passes without proving anything.
      throw std::runtime_error("sqlite said: table secret_internals is locked");
    });
  }
};
// Constructing this object during static initialisation registers the module before gtest runs a
// test, so the clouds made by the tests pick it up without a call from them.
const server::RegisterModule notes("notes-test", server::order::later,
                                   [] { return std::make_unique<NotesModule>(); });

// Dereferences the result, so the caller must already know that an answer arrived. json::parse
// throws when the body is not JSON.
json body_of(const httplib::Result& r) { return json::parse(r->body); }

// ASSERT_TRUE leaves only this function, not the test that called it: with no answer the checks
// below are skipped, the failure is recorded and the test goes on.
void expect_error(const httplib::Result& r, int status, const std::string& code) {
  ASSERT_TRUE(r) << "no answer";
  EXPECT_EQ(r->status, status) << r->body;
  const auto b = body_of(r);
  EXPECT_EQ(b["success"], false);
  EXPECT_EQ(b["error"]["code"], code);
  EXPECT_TRUE(b["error"]["message"].is_string());
}

}  // namespace

class Api : public ::testing::Test {
 protected:
  // Held by pointer so that the cloud is started and stopped by the suite hooks and not during
  // static initialisation or at program exit.
  static inline std::unique_ptr<TestCloud> env;
  static void SetUpTestSuite() { env = std::make_unique<TestCloud>(); }
  static void TearDownTestSuite() { env.reset(); }
};

TEST_F(Api, EveryV2RouteNeedsAValidBearerToken) {
  const auto user = env->add_user("ada@example.com");
  const auto good = env->token_for(user);
  // Issued two hours (7200 s) in the past, so it has run out as long as the configured token
  // lifetime is shorter than that. Only the time differs from the good token.
  const auto expired = env->app().tokens().issue(user, "profile", common::unix_now() - 7200);
  // Same claims, signature of another key.
  const auto foreign = idp::AccessTokens(crypto::Bytes(32, 7), env->base_url(),
                                         env->app().config().oauth_client_id, std::chrono::seconds(3600))
                           .issue(user, "profile", common::unix_now());
  const auto header = crypto::base64url(std::string(R"({"alg":"none","typ":"JWT"})"));
  // Cuts out the middle part of the token. For "hh.cc.ss" the dots are at 2 and 5, so this takes 5
  // - 2 - 1 = 2 characters from index 3: "cc". The claims are thus valid, and only the header and
  // the missing signature can cause the refusal.
  const auto claims = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
  // The final dot stays, with an empty signature after it, so the token still has three parts.
  const auto unsigned_token = header + "." + claims + ".";

  auto c = env->client();
  expect_error(c.Get("/v2/projects"), 401, "UNAUTHORIZED");
  for (const auto& token : std::vector<std::string>{"garbage", expired, foreign, unsigned_token}) {
    SCOPED_TRACE(token);
    expect_error(c.Get("/v2/projects", TestCloud::bearer(token)), 401, "UNAUTHORIZED");
  }
  // The token itself is good here; the scheme in front of it is what must be refused.
  expect_error(c.Get("/v2/projects", httplib::Headers{{std::string("Authorization"), "Basic " + good}}), 401,
               "UNAUTHORIZED");
  // Unknown operations do not reveal themselves to strangers.
  expect_error(c.Get("/v2/nothing-here"), 401, "UNAUTHORIZED");

  const auto ok = c.Get("/v2/projects", TestCloud::bearer(good));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  // The whole body is compared, so an additional field in the envelope fails too. The list is
  // empty because the user was added a moment ago and has no projects.
  EXPECT_EQ(body_of(ok), json({{"success", true}, {"data", json::array()}}));
  expect_error(c.Get("/v2/nothing-here", TestCloud::bearer(good)), 404, "NOT_FOUND");
  expect_error(c.Put("/v2/projects", "{}", "application/json"), 401, "UNAUTHORIZED");
}

TEST_F(Api, ModulesBringTheirOwnTablesAndRoutes) {
  const auto user = env->add_user("notes@example.com");
  auto c = env->client();
  const auto r = c.Post("/v2/test/notes", TestCloud::bearer(env->token_for(user)), R"({"body":"hello"})",
                        "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(body_of(r)["data"]["owner"], user.user_id);
  // An array is valid JSON but not an object, and the next request is not JSON at all. Both must
  // end as a 400 from json_object() and not as an internal error.
  expect_error(c.Post("/v2/test/notes", TestCloud::bearer(env->token_for(user)), "[1,2]", "application/json"),
               400, "VALIDATION_ERROR");
  expect_error(
      c.Post("/v2/test/notes", TestCloud::bearer(env->token_for(user)), "{not json", "application/json"), 400,
      "VALIDATION_ERROR");
}

TEST_F(Api, LargeApiBodiesAreRefusedFromTheirHeaders) {
  // 60 MB announced and never sent: the answer must not wait for the body.
  httplib::Client c("127.0.0.1", env->app().port());
  const auto user = env->add_user("big@example.com");
  auto headers = TestCloud::bearer(env->token_for(user));
  // The length is 60 * 1024 * 1024 bytes, which is 960 calls of the provider at 64 KiB each. When
  // the server closes the connection, sink.write returns false and that ends the upload early.
  const auto r = c.Post(
      "/v2/projects", headers, 62914560,
      [](size_t, size_t, httplib::DataSink& sink) {
        static const std::string chunk(64 * 1024, ' ');
        return sink.write(chunk.data(), chunk.size());
      },
      "application/json");
  if (r) expect_error(r, 413, "VALIDATION_ERROR");  // else the server hung up mid-body, also a refusal
  // A new client, and so a new connection, shows that the refusal ended one request and not the
  // server.
  EXPECT_EQ(env->client().Get("/health")->status, 200);
}

namespace {

// `bytes` in chunks of 64 KiB, as chunked transfer coding (without the last chunk).
std::string chunks_of(std::size_t bytes) {
  std::string out;
  const std::string piece(64 * 1024, ' ');
  // Each chunk is its size in hexadecimal, the data, and a line end: 0x10000 is 65536, the length
  // of `piece`, so the two must change together. 2 MiB gives 32 chunks; a count that is no
  // multiple of 64 KiB is rounded up to a whole chunk.
  for (std::size_t sent = 0; sent < bytes; sent += piece.size()) out += "10000\r\n" + piece + "\r\n";
  return out;
}

// Sends the request on its own thread (the server may answer and stop reading long before the
// end) and reads the answer meanwhile.
std::string exchange(int port, const std::string& request) {
  testkit::Socket s(port);
  // The lambda holds references to `s` and `request`. A future from std::async waits in its
  // destructor for the task to end, and `sending` is destroyed before `s`, so both references stay
  // valid for as long as the thread runs.
  auto sending = std::async(std::launch::async, [&] { return s.send(request); });
  auto answer = s.answer();
  // Gives the sender time to finish after the answer has been read. The result of send() is not
  // looked at: a write cut short by a refusal is expected.
  sending.wait_for(std::chrono::seconds(10));
  return answer;
}

}  // namespace

TEST_F(Api, HostileRequestsAreRefusedAsTheyArriveAndTheServerStaysUp) {
  const auto token = env->token_for(env->add_user("hostile@example.com"));
  const std::string auth = "Authorization: Bearer " + token + "\r\n";
  const std::string json_head = "Host: x\r\nContent-Type: application/json\r\n";
  struct Case {
    const char* what;
    std::string request;
    int status;
    // Empty when the answer is not expected to carry the JSON error envelope; then only the status
    // is compared.
    std::string code;
  };
  // Several requests stop short on purpose: those with a Content-Length of 1000000 or more send no
  // body, and the chunked ones to /blob omit the closing zero chunk. An answer to them shows that
  // the server decided without the end of the body. The two chunked API bodies are complete and
  // differ only in the token, so that 401 is seen to come before 413.
  const std::vector<Case> cases{
      {"a 30,000-character target", "GET /v2/" + std::string(30000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
       414, "VALIDATION_ERROR"},
      {"a 9,000-character target, signed in",
       "GET /v2/projects/" + std::string(9000, 'b') + " HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n", 414,
       "VALIDATION_ERROR"},
      {"a 2 MiB chunked API body",
       "POST /v2/projects HTTP/1.1\r\n" + json_head + auth + "Transfer-Encoding: chunked\r\n\r\n" +
           chunks_of(2u << 20) + "0\r\n\r\n",
       413, "VALIDATION_ERROR"},
      {"a 2 MiB chunked API body without a token",
       "POST /v2/projects HTTP/1.1\r\n" + json_head + "Transfer-Encoding: chunked\r\n\r\n" +
           chunks_of(2u << 20) + "0\r\n\r\n",
       401, "UNAUTHORIZED"},
      {"a 2 MiB API body announced",
       "POST /v2/projects HTTP/1.1\r\n" + json_head + auth + "Content-Length: 2097152\r\n\r\n", 413,
       "VALIDATION_ERROR"},
      {"a body to an object by POST",
       "POST /blob/projects-local/kmz/x.kmz HTTP/1.1\r\nHost: x\r\n"
       "Content-Length: 10\r\n\r\n0123456789",
       413, "VALIDATION_ERROR"},
      {"a chunked body to an object by GET",
       "GET /blob/projects-local/kmz/x.kmz HTTP/1.1\r\nHost: x\r\n"
       "Transfer-Encoding: chunked\r\n\r\n" +
           chunks_of(1u << 20),
       413, "VALIDATION_ERROR"},
      {"a chunked body to an object by PUT (its length must be the signed one)",
       "PUT /blob/projects-local/kmz/x.kmz?X-Tx-Expires=1 HTTP/1.1\r\nHost: x\r\n"
       "Transfer-Encoding: chunked\r\n\r\n" +
           chunks_of(1u << 20),
       403, ""},
      {"a weather file over 64 MB",
       "POST /v2/projects/p1/weather HTTP/1.1\r\nHost: x\r\n" + auth +
           "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 70000000\r\n\r\n",
       413, "VALIDATION_ERROR"},
      {"a module file over its limit",
       "POST /v2/hardware/modules HTTP/1.1\r\nHost: x\r\n" + auth +
           "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: 1000000\r\n\r\n",
       413, "VALIDATION_ERROR"},
      {"a NUL in an id", "GET /v2/projects/x%00y HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n", 400,
       "VALIDATION_ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto answer = exchange(env->app().port(), c.request);
    ASSERT_FALSE(answer.empty()) << "no answer";
    // The status starts at index 9, behind the nine characters of "HTTP/1.1 ", and is three digits
    // long.
    EXPECT_EQ(answer.substr(9, 3), std::to_string(c.status)) << answer.substr(0, 300);
    if (!c.code.empty()) {
      // The body begins four characters after the start of the empty line that ends the headers.
      // With `false` as the last argument a parse error does not throw.
      const auto body = json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
      EXPECT_EQ(body["success"], false) << answer;
      EXPECT_EQ(body["error"]["code"], c.code) << answer;
    }
    // Asked after each case and on a new connection, so that a server brought down by a request is
    // reported under that request's trace.
    const auto health = env->client().Get("/health");
    ASSERT_TRUE(health) << "the server is gone";
    EXPECT_EQ(health->status, 200);
  }
}

TEST_F(Api, EightSlowUploadsDoNotHoldOtherRequests) {
  const auto token = env->token_for(env->add_user("slow@example.com"));
  auto c = env->client();
  std::vector<std::unique_ptr<testkit::Socket>> uploads;
  // Eight is twice the four worker threads that TestCloud configures, so uploads that each held a
  // thread would leave none for the requests below. The sockets stay in `uploads`, and so open,
  // until the test ends.
  for (int i = 0; i < 8; ++i) {
    const auto up =
        c.Post("/v2/blobs/kmz-upload-url", TestCloud::bearer(token),
               json({{"kmzSha256", std::string(64, 'a')}, {"kmzSize", 1000}}).dump(), "application/json");
    ASSERT_TRUE(up && up->status == 200);
    const auto url = body_of(up)["data"]["uploadUrl"].get<std::string>();
    uploads.push_back(std::make_unique<testkit::Socket>(env->app().port()));
    // One byte of the thousand, and then nothing: each holds its upload open.
    ASSERT_TRUE(
        uploads.back()->send("PUT " + testkit::path_of(url) +
                             " HTTP/1.1\r\nHost: x\r\nContent-Type: application/vnd.google-earth.kmz\r\n"
                             "Content-Length: 1000\r\n\r\nx"));
  }
  // Lets the server accept the eight requests and begin to read their bodies before the quick
  // requests are timed.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // More requests than there are handler threads, each answered at once (the client gives up
  // after 2 s; the uploads would hold the server for the 120 s of the body time-out).
  auto quick = env->client();
  quick.set_read_timeout(2, 0);
  for (int i = 0; i < 20; ++i) {
    const auto health = quick.Get("/health");
    ASSERT_TRUE(health) << "request " << i << " waited for the uploads";
    EXPECT_EQ(health->status, 200);
    const auto list = quick.Get("/v2/projects", TestCloud::bearer(token));
    ASSERT_TRUE(list) << "request " << i << " waited for the uploads";
    EXPECT_EQ(list->status, 200);
  }
}

TEST_F(Api, TextWithU0000IsRefusedWhereJsonComesIn) {
  // PostgreSQL would end the text at the character, SQLite would keep it: neither stores it.
  const auto user = env->add_user("nul@example.com");
  auto c = env->client();
  struct Case {
    std::string body;
    std::string path;  // of the issue
  };
  const std::vector<Case> cases{
      {R"({"body":"before\u0000after"})", "body"},
      {R"({"body":"fine","extra":{"list":["a","b\u0000"]}})", "extra/list/1"},
      {R"({"body":"fine","ke\u0000y":1})", std::string("ke\0y", 4)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.body);
    const auto r =
        c.Post("/v2/test/notes", TestCloud::bearer(env->token_for(user)), k.body, "application/json");
    expect_error(r, 400, "VALIDATION_ERROR");
    const auto error = body_of(r)["error"];
    EXPECT_EQ(error["message"], "Text must not contain the character U+0000");
    // The path must name the exact place, also when the character is in a key and not in a value.
    EXPECT_EQ(error["details"]["issues"][0]["path"], k.path);
  }
  // Text around it, and an escaped backslash before "u0000", is fine and kept whole.
  const auto kept = c.Post("/v2/test/notes", TestCloud::bearer(env->token_for(user)),
                           R"({"body":"before \\u0000 after"})", "application/json");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->status, 201) << kept->body;
  // Reads the table directly and not through the API, to see what was really stored. The suite
  // shares one database, hence the filter on this test's user.
  const auto bodies = env->app().db().with([&](store::Connection& db) {
    std::vector<std::string> out;
    auto q = db.prepare("SELECT body FROM notes_test WHERE user_id = ?");
    q.bind(1, user.user_id);
    while (q.step()) out.push_back(q.text(0));
    return out;
  });
  // Exactly one row: the three refused bodies left nothing behind, and the accepted one kept its
  // backslash.
  EXPECT_EQ(bodies, std::vector<std::string>{"before \\u0000 after"});

  // Nor a project named with it.
  const auto project = c.Post("/v2/projects", TestCloud::bearer(env->token_for(user)),
                              R"j({"name":"Site\u0000 (copy)"})j", "application/json");
  // The raw string above has the delimiter j because the name ends in a parenthesis followed by a
  // quote, which would close a plain raw string.
  expect_error(project, 400, "VALIDATION_ERROR");
}

TEST_F(Api, InternalErrorsHideTheirCause) {
  const auto user = env->add_user("boom@example.com");
  const auto r = env->client().Get("/v2/test/boom", TestCloud::bearer(env->token_for(user)));
  expect_error(r, 500, "INTERNAL_SERVER_ERROR");
  // These two words are in the exception thrown by the boom route; neither may reach the client.
  EXPECT_EQ(r->body.find("secret_internals"), std::string::npos);
  EXPECT_EQ(r->body.find("sqlite"), std::string::npos);
}

TEST_F(Api, TheRequestLogNeverHoldsTokensPasswordsOrSignatures) {
  std::ostringstream log;
  auto previous = spdlog::default_logger();
  // The default logger belongs to the whole process, and the sink keeps a reference to `log`. The
  // previous logger therefore has to be put back before `log` goes out of scope. The _mt sink has
  // a lock, which is needed because server threads write to it.
  spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
  const auto user = env->add_user("quiet@example.com");
  const auto token = env->token_for(user);
  auto c = env->client();
  c.set_keep_alive(true);  // one connection: each request is logged before the next is read
  c.Get("/v2/projects", TestCloud::bearer(token));
  c.Post("/v2/blobs/kmz-upload-url", TestCloud::bearer(token),
         json({{"kmzSha256", std::string(64, 'a')}, {"kmzSize", 10}}).dump(), "application/json");
  c.Get("/blob/projects-local/kmz/x?X-Tx-Expires=1&X-Tx-Signature=SIGNATURE-VALUE");
  c.Post("/oauth/token", "grant_type=password&password=hunter2-secret&client_id=x",
         "application/x-www-form-urlencoded");
  // Since a request is logged before the next on the same connection is read, an answer to this
  // one means that the line of the token request has been written.
  c.Get("/health");
  spdlog::default_logger()->flush();
  spdlog::set_default_logger(previous);

  const auto text = log.str();
  // Guards the checks below: an empty capture holds no secrets either, and would let them pass.
  EXPECT_NE(text.find("/v2/projects"), std::string::npos) << "one line per request is expected";
  // The name of the signature parameter is in the list too, so a log line that masks the value but
  // keeps the name still fails.
  for (const auto& secret :
       std::vector<std::string>{token, "SIGNATURE-VALUE", "hunter2-secret", "X-Tx-Signature"})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST(Listen, ASecondCloudCannotListenBesideOneThatDoes) {
  testkit::TestCloud first;
  auto config = server::default_config();
  config.listen_host = "127.0.0.1";
  config.listen_port = first.app().port();
  // A data directory of its own leaves the occupied port as the only thing the two clouds share.
  config.data_dir = std::filesystem::temp_directory_path() / ("tx-cloud-second-" + crypto::uuid_v4());
  try {
    server::App second(config);
    // Not fatal, so the directory is still removed below. Reaching this line means the constructor
    // did not throw, and it is the constructor that has to claim the port.
    ADD_FAILURE() << "a second cloud listens on the address of the first";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "could not listen on 127.0.0.1:" + std::to_string(config.listen_port));
  }
  std::filesystem::remove_all(config.data_dir);
}

TEST(Config, AddressesFollowTheBoundPortUnlessGiven) {
  auto c = server::default_config();
  c.listen_host = "127.0.0.1";
  // Port 0 asks the system for a free port, so the addresses can be filled in only once the real
  // one is known; 40123 plays that part here.
  c.listen_port = 0;
  c.resolve_addresses(40123);
  EXPECT_EQ(c.public_base_url, "http://127.0.0.1:40123");
  EXPECT_EQ(c.projects_storage_base_url, "http://127.0.0.1:40123/blob/projects-local");
  EXPECT_EQ(c.support_storage_base_url, "http://127.0.0.1:40123/blob/support-local");

  auto wildcard = server::default_config();
  wildcard.listen_host = "0.0.0.0";
  wildcard.resolve_addresses(8787);
  EXPECT_EQ(wildcard.public_base_url, "http://127.0.0.1:8787");

  auto proxied = server::default_config();
  // Mixes the two ways to give a value, "--flag value" and "--flag=value". An empty value after
  // the equals sign counts as given and clears the setting.
  ASSERT_TRUE(server::apply_serve_flags(
      proxied, {"--listen", "127.0.0.1:0", "--public-base-url=https://cloud.example/", "--token-lifetime",
                "5", "--run-workers", "3", "--pvgis-url", "http://127.0.0.1:9/api", "--nasa-power-url="}));
  proxied.resolve_addresses(40124);
  EXPECT_EQ(proxied.pvgis_url, "http://127.0.0.1:9/api");
  EXPECT_EQ(proxied.nasa_power_url, "");
  // An address given by flag survives resolve_addresses(), and its trailing slash is dropped so
  // that paths can be appended.
  EXPECT_EQ(proxied.public_base_url, "https://cloud.example");
  EXPECT_EQ(proxied.token_lifetime, std::chrono::seconds(5));
  EXPECT_EQ(proxied.run_workers, 3);
}

TEST(Config, BadFlagsAreRefused) {
  // Covers a missing port, one above 65535, zero and a unit where seconds are expected, a count
  // over the limit, addresses without http or https, a flag without its value and an unknown flag.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--listen", "nowhere"},
                                                                {"--listen", "127.0.0.1:70000"},
                                                                {"--token-lifetime", "0"},
                                                                {"--token-lifetime", "1h"},
                                                                {"--run-workers", "257"},
                                                                {"--public-base-url", "ftp://x"},
                                                                {"--pvgis-url", "re.jrc.ec.europa.eu"},
                                                                {"--data"},
                                                                {"--colour", "blue"}}) {
    auto c = server::default_config();
    EXPECT_FALSE(server::apply_serve_flags(c, args)) << args[0];
  }
}

TEST(Config, ConnectionLimitsComeFromFlags) {
  auto c = server::default_config();
  ASSERT_TRUE(server::apply_serve_flags(c, {"--max-connections", "64", "--keep-alive-timeout", "2",
                                            "--header-timeout=3", "--body-timeout", "4"}));
  EXPECT_EQ(c.max_connections, 64);
  EXPECT_EQ(c.keep_alive_timeout, std::chrono::seconds(2));
  EXPECT_EQ(c.header_timeout, std::chrono::seconds(3));
  EXPECT_EQ(c.body_timeout, std::chrono::seconds(4));
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--max-connections", "0"}, {"--header-timeout", "0"}, {"--body-timeout", "soon"}}) {
    // A new config for each round, so that nothing set by an earlier one can affect the result.
    auto bad = server::default_config();
    EXPECT_FALSE(server::apply_serve_flags(bad, args)) << args[0] << " " << args[1];
  }
}

TEST(Config, TheEnvironmentIsReadIntoTheConfigAndFlagsOverrideIt) {
  const std::map<std::string, std::string> vars = {
      {"XDG_DATA_HOME", "/srv/data"},          {"TESSARAY_CLOUD_RUN_WORKERS", "3"},
      {"TESSARAY_CLOUD_RUN_LEASE_MS", "1500"}, {"AWS_ACCESS_KEY_ID", "AKID"},
      {"AWS_SECRET_ACCESS_KEY", "SECRET"},     {"AWS_SESSION_TOKEN", ""}};
  // The lookup is passed in, so the test does not touch the environment of the process. The
  // pointers it returns point into `vars`, which must outlive their use.
  const server::EnvLookup env = [&vars](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
  auto c = server::default_config(env);
  EXPECT_EQ(c.data_dir, std::filesystem::path("/srv/data/tessaray-cloud"));
  EXPECT_EQ(c.run_workers, 3);
  EXPECT_EQ(c.run_lease, std::chrono::milliseconds(1500));
  // AWS_SESSION_TOKEN is set but empty, and is left out of the map as if it were not set.
  EXPECT_EQ(c.s3_environment_credentials,
            (std::map<std::string, std::string>{{"AWS_ACCESS_KEY_ID", "AKID"},
                                                {"AWS_SECRET_ACCESS_KEY", "SECRET"}}));
  // Zero workers is a valid choice, unlike zero for the time-outs and for the connection limit.
  ASSERT_TRUE(server::apply_serve_flags(c, {"--run-workers", "0", "--data", "/elsewhere"}));
  EXPECT_EQ(c.run_workers, 0);
  EXPECT_EQ(c.data_dir, std::filesystem::path("/elsewhere"));

  // Values out of range are left out: the standard settings stay.
  for (const auto& [workers, lease] :
       std::vector<std::pair<std::string, std::string>>{{"257", "199"}, {"-1", "3600001"}, {"four", "30s"}}) {
    // Both variables are wrong in each round: too large or too small, negative, or not a plain
    // number. Unlike a bad flag, a bad variable does not stop the start.
    const std::map<std::string, std::string> bad = {{"TESSARAY_CLOUD_RUN_WORKERS", workers},
                                                    {"TESSARAY_CLOUD_RUN_LEASE_MS", lease}};
    const auto d = server::default_config([&bad](const char* name) -> const char* {
      const auto it = bad.find(name);
      return it == bad.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(d.run_workers, -1) << workers;
    EXPECT_EQ(d.run_lease, std::chrono::milliseconds(30'000)) << lease;
  }
}
