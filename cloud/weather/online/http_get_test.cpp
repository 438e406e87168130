// The limits of a weather fetch, against loopback stand-ins that misbehave: an answer too large,
// one that trickles, redirects to elsewhere and to the same service.
#include "cloud/weather/online/http_get.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

using namespace tessaray::cloud::weather::online;
using namespace std::chrono_literals;

namespace {

// Runs a fresh server for each test, with one route for each kind of misbehaviour and "/ok" as the
// goal of the redirects.
class Stand : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      // 3 MiB, well over the 1 MiB the test allows.
      res.set_content(std::string(3u << 20, 'x'), "application/json");
    });
    server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      // The provider never reports an end, so the answer is endless. A byte every 100 ms keeps
      // each wait under the 2 s read limit; only the total limit can end it.
      res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink& sink) {
        std::this_thread::sleep_for(100ms);
        return sink.write("x", 1);
      });
    });
    server.Get("/away", [this](const httplib::Request&, httplib::Response& res) {
      // The port is the same but the host is spelled differently, which is enough to count as
      // another origin. The port is read when a request comes, so the route can be set up before
      // binding.
      res.set_redirect("http://localhost:" + std::to_string(port) + "/ok");
    });
    server.Get("/downgrade", [this](const httplib::Request&, httplib::Response& res) {
      // Only the scheme differs from the base address here.
      res.set_redirect("https://127.0.0.1:" + std::to_string(port) + "/ok");
    });
    server.Get("/here", [this](const httplib::Request&, httplib::Response& res) {
      // An absolute address with the same origin, unlike "/relative", which sends only a path.
      res.set_redirect("http://127.0.0.1:" + std::to_string(port) + "/ok?from=here");
    });
    server.Get("/relative", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
    server.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server.Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("fine", "text/plain");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  void TearDown() override {
    // Stopping first lets the listening thread return, so that the join ends.
    server.stop();
    thread.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

  httplib::Server server;
  int port = 0;
  std::thread thread;
};

TEST_F(Stand, AnswersAreCappedInSizeAndTimeAndRedirectsStayWithTheService) {
  // In order: connect, read and total time, then the largest answer. The total is shorter than the
  // read limit, so "/trickle" must fail by the total.
  HttpLimits limits{2s, 2s, 1s, 1u << 20};
  struct Case {
    const char* path;
    std::string expected;  // the body, or the start of the reason
    bool ok;
  };
  const std::vector<Case> cases{
      {"/big", "the answer is larger than 1 MB", false},
      {"/trickle", "no complete answer within 1 s", false},
      {"/away", "redirected away from http://127.0.0.1:", false},
      {"/downgrade", "redirected away from http://127.0.0.1:", false},
      {"/loop", "too many redirects", false},
      {"/here", "fine", true},
      {"/relative", "fine", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto started = std::chrono::steady_clock::now();
    const auto got = http_get(base(), c.path, limits);
    // Looser than the 1 s total, to leave room for a slow machine while still catching a fetch
    // that hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    ASSERT_EQ(static_cast<bool>(got), c.ok) << (got ? *got : got.error());
    if (c.ok)
      EXPECT_EQ(*got, c.expected);
    else
      EXPECT_TRUE(got.error().starts_with(c.expected)) << got.error();
  }
}

}  // namespace
