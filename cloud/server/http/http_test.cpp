// The HTTP layer on its own: a server with a few routes on a free loopback port, driven through
// raw sockets where a client misbehaves. Every wait is bounded by a socket time-out.
#include <gtest/gtest.h>

#include <thread>

#include "cloud/server/http/path_pattern.hpp"
#include "cloud/server/http/request_parts.hpp"
#include "cloud/server/http/server.hpp"
#include "cloud/server/http/test_socket.hpp"

using namespace tessaray::cloud::server::http;
using namespace std::chrono_literals;
using tessaray::cloud::testkit::Socket;

namespace {

// No Connection header is sent, so HTTP/1.1 leaves the connection open and the same socket can
// carry the next request.
std::string get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }
// Content-Length is taken from the body itself, so line breaks inside a multipart body are counted
// like other bytes.
std::string post(const std::string& path, const std::string& type, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Runs a real server on its own thread. A test that needs further routes adds them to routes_
// before start(). The server is built from routes_, which is declared first and so outlives it.
class HttpServer : public ::testing::Test {
 protected:
  // listen() runs on the test's thread before run() gets its own, so port_ is set by the time a
  // test opens a socket.
  void start(Limits limits) {
    routes_.Get("/hello", [](const Request&, Response& res) { res.set_content("hi", "text/plain"); });
    // captures[0] is the whole path, so the first group is captures[1].
    routes_.Get(R"(/items/([^/]+))", [](const Request& req, Response& res) {
      res.set_content(req.captures[1] + "|" + req.get_param_value("q"), "text/plain");
    });
    routes_.Post("/echo", [](const Request& req, Response& res) {
      // The file is looked for first, because the server empties req.body once it has split a
      // multipart body into parts.
      if (req.has_file("file")) return res.set_content(req.get_file_value("file").content, "text/plain");
      res.set_content(req.body, "text/plain");
    });
    routes_.Get("/boom", [](const Request&, Response&) { throw std::runtime_error("boom"); });
    routes_.set_exception_handler([](const Request&, Response& res, std::exception_ptr) {
      res.status = 500;
      res.set_content("failed", "text/plain");
    });
    // Port 0 lets the system pick a free port, so tests running side by side do not collide.
    server_ = std::make_unique<Server>(routes_, limits);
    port_ = server_->listen("127.0.0.1", 0);
    thread_ = std::thread([this] { server_->run(); });
  }
  // stop() has to come before join(), which waits for run() to return. The checks cover a test
  // that ended before start() had made the server or the thread.
  void TearDown() override {
    if (server_) server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  static Limits quick() {
    Limits l;
    l.handler_threads = 2;
    return l;
  }

  Routes routes_;
  std::unique_ptr<Server> server_;
  int port_ = 0;
  std::thread thread_;
};

TEST_F(HttpServer, AnswersRoutesWithTheirMatchesQueriesAndBodies) {
  start(quick());
  Socket s(port_);
  struct Case {
    std::string request;
    std::string status;
    std::string body;
  };
  // "a%20b" reaches the handler as "a b". In the query, "+" becomes a space and "%26" an "&" that
  // no longer splits parameters, giving "x y&z". The chunks of 3 and 2 bytes are joined to
  // "abcde". The broken multipart body gets its 400 without reaching the handler, but it was read
  // in full, so the connection stays open for the HEAD below.
  const std::vector<Case> cases = {
      {get("/hello"), "200", "hi"},
      {get("/items/a%20b?q=x+y%26z"), "200", "a b|x y&z"},
      {get("/nothing"), "404", ""},
      {get("/boom"), "500", "failed"},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", "200", "hello"},
      {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
       "200", "abcde"},
      {post("/echo", "multipart/form-data; boundary=XyZ",
            "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; "
            "filename=\"a.csv\"\r\n\r\n1,2\r\n3,4\r\n--XyZ--\r\n"),
       "200", "1,2\r\n3,4"},
      {post("/echo", "multipart/form-data; boundary=XyZ", "not multipart"), "400", ""},
  };
  for (const auto& c : cases) {
    // All on one keep-alive connection: each answer must leave it ready for the next request.
    ASSERT_TRUE(s.send(c.request));
    const auto answer = s.answer();
    // This has to stop the test: substr(9, 3) throws on an empty string.
    ASSERT_FALSE(answer.empty()) << c.request;
    // "HTTP/1.1 " is nine characters long, so the status code is at positions 9 to 11.
    EXPECT_EQ(answer.substr(9, 3), c.status) << c.request;
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), c.body) << c.request;
  }
  // HEAD: GET's headers, no body.
  ASSERT_TRUE(s.send("HEAD /hello HTTP/1.1\r\nHost: x\r\n\r\n"));
  const auto head = s.answer(true);
  EXPECT_EQ(head.substr(9, 3), "200");
  // The length is that of "hi", which a GET would have sent.
  EXPECT_NE(head.find("Content-Length: 2\r\n"), std::string::npos) << head;
  ASSERT_TRUE(s.send(get("/hello")));
  EXPECT_EQ(s.answer().substr(9, 3), "200") << "a HEAD answer must not leave a body on the connection";
}

TEST_F(HttpServer, ManyIdleKeepAliveConnectionsDoNotKeepANewClientWaiting) {
  start(quick());  // two handler threads
  std::vector<std::unique_ptr<Socket>> idle;
  // With the new client below this makes 65 connections, which the default max_connections has to
  // allow. If a connection held a handler thread while idle, the third one would already get no
  // answer.
  for (int i = 0; i < 64; ++i) {
    idle.push_back(std::make_unique<Socket>(port_));
    ASSERT_TRUE(idle.back()->send(get("/hello")));
    ASSERT_FALSE(idle.back()->answer().empty()) << "connection " << i;
  }
  // 64 open connections, each idle after its answer; a new one is served all the same.
  Socket fresh(port_);
  ASSERT_TRUE(fresh.send(get("/hello")));
  EXPECT_EQ(fresh.answer().substr(9, 3), "200");
  // And so is the next request on an idle one.
  ASSERT_TRUE(idle.front()->send(get("/hello")));
  EXPECT_EQ(idle.front()->answer().substr(9, 3), "200");
}

TEST_F(HttpServer, ATricklingClientIsCutOffByTheHeaderTimeOut) {
  auto limits = quick();
  // The time-out is set once, when reading of the headers begins, so further bytes do not extend
  // it. At one byte every 50 ms, about six get through.
  limits.header_timeout = 300ms;
  start(limits);
  Socket s(port_);
  ASSERT_TRUE(s.send("GET /hello HTTP/1.1\r\n"));
  // One header byte every 50 ms would go on for 10 s; the server must end it long before.
  bool cut = false;
  for (int i = 0; i < 200 && !cut; ++i) {
    std::this_thread::sleep_for(50ms);
    // A send can still succeed just after the server has closed, so the failure may show a few
    // rounds late. The 200 bytes at most stay far below the header size limit, which leaves the
    // time-out as the only thing that can end this request.
    cut = !s.send("X");
  }
  EXPECT_TRUE(cut || s.closed_by_server()) << "the connection still took header bytes after 10 s";
  Socket other(port_);
  ASSERT_TRUE(other.send(get("/hello")));
  EXPECT_EQ(other.answer().substr(9, 3), "200");
}

TEST_F(HttpServer, ABodyThatDoesNotArriveIsCutOffByTheBodyTimeOut) {
  auto limits = quick();
  limits.body_timeout = 300ms;
  start(limits);
  Socket s(port_);
  // Nine of the 100 announced bytes are sent. The deadline for the body is fixed when the headers
  // are in, and when it passes the connection is closed without an answer.
  ASSERT_TRUE(s.send("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nonly some"));
  EXPECT_TRUE(s.closed_by_server());
}

TEST_F(HttpServer, AConnectionOverTheCapIsAnswered503) {
  auto limits = quick();
  limits.max_connections = 3;
  // Long enough that none of the three connections times out and frees its place during the test.
  limits.keep_alive_timeout = 30s;
  start(limits);
  std::vector<std::unique_ptr<Socket>> open;
  for (int i = 0; i < 3; ++i) {
    open.push_back(std::make_unique<Socket>(port_));
    ASSERT_TRUE(open.back()->send(get("/hello")));
    // Waiting for the answer makes sure this connection is counted before the next one opens.
    ASSERT_EQ(open.back()->answer().substr(9, 3), "200");
  }
  {
    Socket over(port_);
    ASSERT_TRUE(over.send(get("/hello")));
    const auto answer = over.answer();
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 503") << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos);
    EXPECT_NE(answer.find("\"code\":\"SERVICE_UNAVAILABLE\""), std::string::npos);
    EXPECT_TRUE(over.closed_by_server());
  }
  // Once one of them goes, a new client gets in (the server notices the close on its own time).
  open.pop_back();
  std::string status;
  // A place is freed only when the server has noticed the close and destroyed the connection, so
  // this tries again for about two seconds. A refused try does not add to the count.
  for (int i = 0; i < 100 && status != "200"; ++i) {
    Socket next(port_);
    if (next.send(get("/hello"))) status = next.answer().substr(9, 3);
    if (status != "200") std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(status, "200");
}

TEST_F(HttpServer, AnIdleConnectionIsClosedAfterTheKeepAliveTimeOut) {
  auto limits = quick();
  limits.keep_alive_timeout = 200ms;
  start(limits);
  Socket s(port_);
  ASSERT_TRUE(s.send(get("/hello")));
  const auto answer = s.answer();
  // The hint is the time-out in whole seconds less one, but at least 1: 200 ms gives 0 - 1 = -1,
  // which is raised to 1.
  EXPECT_NE(answer.find("Keep-Alive: timeout=1"), std::string::npos) << answer;
  EXPECT_TRUE(s.closed_by_server());
}

TEST(PathPatterns, MatchInOnePassAndRefuseWhatWouldNeedBacktracking) {
  struct Case {
    const char* pattern;
    std::string path;
    std::vector<std::string> captures;  // empty: no match
  };
  // A matcher that recursed for each character could run out of stack on a path this long.
  const std::string long_id(100000, 'a');
  // "[^/]+" needs at least one character and stops at a slash, so "//runs" and "a/b" do not match.
  // "(.+)" and ".*" run across slashes, but only ".*" accepts nothing at all.
  const std::vector<Case> cases{
      {"/v2/projects", "/v2/projects", {"/v2/projects"}},
      {"/v2/projects", "/v2/projects/", {}},
      {R"(/v2/projects/([^/]+)/runs/([^/]+))",
       "/v2/projects/p 1/runs/r2",
       {"/v2/projects/p 1/runs/r2", "p 1", "r2"}},
      {R"(/v2/projects/([^/]+)/runs)", "/v2/projects//runs", {}},
      {R"(/v2/projects/([^/]+))", "/v2/projects/a/b", {}},
      {R"(/v2/projects/([^/]+))", "/v2/projects/" + long_id, {"/v2/projects/" + long_id, long_id}},
      {R"(/blob/([a-z-]+)/(.+))",
       "/blob/support-local/attachments/x/y",
       {"/blob/support-local/attachments/x/y", "support-local", "attachments/x/y"}},
      {R"(/blob/([a-z-]+)/(.+))", "/blob/Projects/x", {}},
      {R"(/blob/([a-z-]+)/(.+))", "/blob/projects-local/", {}},
      {"/v2/.*", "/v2/" + long_id, {"/v2/" + long_id}},
      {"/v2/.*", "/v2/", {"/v2/"}},
      {"/v2/.*", "/v3/x", {}},
      {R"(/releases/latest\.json)", "/releases/latest.json", {"/releases/latest.json"}},
      {R"(/releases/latest\.json)", "/releases/latestXjson", {}},
  };
  for (const auto& c : cases) {
    // The old entry must be gone after a match: captures are replaced, not appended.
    std::vector<std::string> got{"untouched"};
    const bool matched = PathPattern(c.pattern).match(c.path, got);
    // An empty list can stand for "no match" because a match yields at least the whole path.
    EXPECT_EQ(matched, !c.captures.empty()) << c.pattern << " " << c.path.substr(0, 40);
    if (matched) {
      EXPECT_EQ(got, c.captures) << c.pattern;
    }
  }
  // The constructor throws, so a bad pattern fails when it is built and not when a request comes.
  // In "/a/(.+)/b" the group could swallow "/b" and would have to give it back; others, such as
  // "/a/(b" or "[z-a]", are malformed.
  for (const char* bad : {"/a/(.+)/b", "/a/([^/]+)(x+)", "/a/(b(c))", "/a/(b", "/a/b)", "/a|b", "/a?",
                          "/a{2}", "/a/[b-", "/a/[z-a]", "/a/.+.+"})
    EXPECT_THROW(PathPattern{bad}, std::invalid_argument) << bad;
}

TEST_F(HttpServer, BodiesAndTargetsOverTheirLimitsAreRefusedAsTheyArrive) {
  // The last argument is the route's own body limit in bytes; a body of exactly 10 still passes.
  routes_.Post(
      "/small", [](const Request& req, Response& res) { res.set_content(req.body, "text/plain"); }, 10);
  auto limits = quick();
  limits.max_target = 100;
  start(limits);
  const std::string chunked_head = "Host: x\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* what;
    std::string request;
    std::string status;
  };
  // Two chunks of 6 make 12 bytes, over the 10 allowed. Chunk sizes are hexadecimal, so "100000"
  // announces 1,048,576 bytes, of which 4096 are sent. The GET route and the unknown path take no
  // body, so one byte is too many. The target of 30,000 characters stays under the 32 KiB header
  // limit, which is why it gets 414 and not 431.
  const std::vector<Case> cases{
      {"at the limit", post("/small", "text/plain", "0123456789"), "200"},
      {"announced over the limit", "POST /small HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\n", "413"},
      {"chunked over the limit",
       "POST /small HTTP/1.1\r\n" + chunked_head + "6\r\n012345\r\n6\r\n678901\r\n0\r\n\r\n", "413"},
      // The server must answer before the rest arrives: these never end.
      {"chunked, far over and still coming",
       "POST /small HTTP/1.1\r\n" + chunked_head + "100000\r\n" + std::string(4096, 'x'), "413"},
      {"a body with a GET", "GET /hello HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\nx", "413"},
      {"a chunked body with a GET", "GET /hello HTTP/1.1\r\n" + chunked_head + "1\r\nx\r\n", "413"},
      {"a body no route takes", post("/nowhere", "text/plain", "x"), "413"},
      {"a target over the limit", get("/hello?" + std::string(101, 'q')), "414"},
      {"a target far over the limit", get("/" + std::string(30000, 'a')), "414"},
      {"a NUL in the path", get("/items/a%00b"), "400"},
  };
  for (const auto& c : cases) {
    Socket s(port_);
    // The result is not checked, as the server may refuse and close while the client is still
    // sending. What counts is that the answer arrives all the same.
    s.send(c.request);
    const auto answer = s.answer();
    ASSERT_FALSE(answer.empty()) << c.what;
    EXPECT_EQ(answer.substr(9, 3), c.status) << c.what;
    if (c.status != "200") {
      EXPECT_NE(answer.find("\"code\":\"VALIDATION_ERROR\""), std::string::npos) << c.what << ": " << answer;
      EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.what;
    }
  }
  // And the server still serves.
  Socket after(port_);
  ASSERT_TRUE(after.send(get("/hello")));
  EXPECT_EQ(after.answer().substr(9, 3), "200");
}

TEST_F(HttpServer, SlowUploadsRunBesideTheHandlersWithinAShareOfEachAddress) {
  // Taking a ContentReader makes this a route that reads its own body, so it runs on the upload
  // threads and not on the handler threads.
  routes_.Put("/upload", [](const Request&, Response& res, const httplib::ContentReader& read) {
    std::string body;
    // Returning true asks for the next piece. The reader itself returns false when the body fails
    // or breaks off before its end.
    const bool whole = read([&](const char* d, std::size_t n) {
      body.append(d, n);
      return true;
    });
    res.set_content(whole ? body : "cut", "text/plain");
  });
  auto limits = quick();
  limits.handler_threads = 1;
  // One thread more than an address may use, so the fourth upload is refused for its address's
  // share and not for want of a thread.
  limits.upload_threads = 4;
  limits.uploads_per_address = 3;
  start(limits);
  // Three uploads that send one byte of their hundred and then wait.
  std::vector<std::unique_ptr<Socket>> slow;
  for (int i = 0; i < 3; ++i) {
    slow.push_back(std::make_unique<Socket>(port_));
    ASSERT_TRUE(slow.back()->send("PUT /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nx"));
  }
  std::this_thread::sleep_for(200ms);  // time for each to reach its handler
  // The one handler thread is free for everyone else ...
  Socket other(port_, 2s);
  ASSERT_TRUE(other.send(get("/hello")));
  EXPECT_EQ(other.answer().substr(9, 3), "200");
  // ... a fourth upload from the same address is turned away at once ...
  Socket fourth(port_, 2s);
  // The body is complete and tiny, yet it is refused: the share is judged from the headers, before
  // the handler is queued.
  ASSERT_TRUE(fourth.send("PUT /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab"));
  const auto refused = fourth.answer();
  EXPECT_EQ(refused.substr(9, 3), "503") << refused;
  EXPECT_NE(refused.find("Retry-After: 1"), std::string::npos);
  // ... and once the slow ones are done, uploads are taken again.
  for (auto& s : slow) {
    // With the byte sent earlier this makes up the announced 100.
    ASSERT_TRUE(s->send(std::string(99, 'y')));
    // The server gives the share back before it writes the answer, so once all three answers are
    // read the fifth upload can follow without a pause.
    EXPECT_EQ(s->answer().substr(9, 3), "200");
  }
  Socket fifth(port_, 2s);
  ASSERT_TRUE(fifth.send("PUT /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nab"));
  const auto taken = fifth.answer();
  EXPECT_EQ(taken.substr(9, 3), "200") << taken;
  EXPECT_EQ(taken.substr(taken.size() - 2), "ab");
}

TEST(RequestParts, DecodesPathsQueriesAndMultipartBodies) {
  // An escaped slash is decoded, "+" stays as it is in a path, and the incomplete escapes "%zz"
  // and "%4" are kept literally.
  EXPECT_EQ(decode_url("/a%2Fb+c%zz%4", false), "/a/b+c%zz%4");
  EXPECT_EQ(decode_url("a+b%20c", true), "a b c");
  httplib::Params p;
  // Pairs are split before they are decoded, so "%3D" ends up inside the value as "x=y". A name
  // without "=" still counts as present.
  parse_query("a=1&b=x%3Dy&&c&d=", p);
  EXPECT_EQ(p.find("a")->second, "1");
  EXPECT_EQ(p.find("b")->second, "x=y");
  EXPECT_EQ(p.count("c"), 1u);
  EXPECT_EQ(p.find("d")->second, "");

  const std::string body =
      "--b1\r\nContent-Disposition: form-data; name=\"meta\"\r\n\r\nx\r\n"
      "--b1\r\nContent-Disposition: form-data; name=\"file\"; filename=\"w.csv\"\r\nContent-Type: "
      "text/csv\r\n\r\n"
      "a,b\r\n--b1--\r\n";
  // The line break before a delimiter belongs to the delimiter, so the file's content is "a,b"
  // without it.
  const auto parts = parse_multipart("multipart/form-data; boundary=b1", body);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->find("meta")->second.content, "x");
  EXPECT_EQ(parts->find("file")->second.filename, "w.csv");
  EXPECT_EQ(parts->find("file")->second.content_type, "text/csv");
  EXPECT_EQ(parts->find("file")->second.content, "a,b");
  // In order: no boundary in the type, a part with no closing delimiter, no delimiter at all, and
  // a part without Content-Disposition. Each spoils the whole body; no partial result is returned.
  for (const auto& [type, bad] : std::vector<std::pair<std::string, std::string>>{
           {"multipart/form-data", body},
           {"multipart/form-data; boundary=b1",
            "--b1\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nunended"},
           {"multipart/form-data; boundary=b1", "garbage"},
           {"multipart/form-data; boundary=b1", "--b1\r\nX-Other: 1\r\n\r\nv\r\n--b1--"}})
    EXPECT_FALSE(parse_multipart(type, bad)) << bad;
}

}  // namespace
