// The page's HTTP client on a pool of workers: cancelling a request wins wherever it is.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/bridge.hpp"
#include "platform/executor.hpp"
#include "platform/services/services.hpp"

using namespace tessaray::platform;
using namespace std::chrono_literals;

namespace {

struct Inline final : Executor {
  void post(std::function<void()> task) override { task(); }
};

// A loopback server whose "/hang" holds every request until released, recording each path it sees.
class HoldingServer {
 public:
  HoldingServer() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      seen_.push_back(req.path);
      changed_.notify_all();
      if (req.path == "/hang") changed_.wait(lock, [this] { return released_; });
      res.set_content("done", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~HoldingServer() {
    release();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Waits (at most 10 s) until `count` requests have arrived.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return seen_.size() >= count; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> seen_;
  bool released_ = false;
};

// A loopback server that answers every connection with one canned response, byte for byte (a
// status line no ordinary server library would write), then closes it.
class CannedServer {
 public:
  explicit CannedServer(std::string response) : response_(std::move(response)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd_, 4) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;  // the listening socket was shut down
        timeval limit{5, 0};
        ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
          auto n = ::recv(c, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          request.append(buffer, std::size_t(n));
        }
        ::send(c, response_.data(), response_.size(), MSG_NOSIGNAL);
        ::close(c);
      }
    });
  }
  ~CannedServer() {
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  std::string response_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Collects the answers of calls made from the test thread and answered from the workers.
class Answers {
 public:
  Reply reply_for(int id) {
    return [this, id](Result r) {
      std::lock_guard lock(mutex_);
      results_.emplace(id, std::move(r));
      changed_.notify_all();
    };
  }
  // Takes the answer to `id` (waiting at most 10 s for it).
  std::optional<Result> take(int id) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 10s, [&] { return results_.contains(id); })) return std::nullopt;
    auto node = results_.extract(id);
    return std::move(node.mapped());
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, Result> results_;
};

}  // namespace

TEST(HttpService, ACancelledRequestStillWaitingForAWorkerIsNeverSent) {
  HoldingServer server;
  Inline ui;
  WorkerPool workers(2);
  HttpAllowList allow({"http://127.0.0.1:*"});
  Bridge bridge(ui, workers);
  register_http_service(bridge, allow, workers);
  Answers answers;
  auto fetch = [&](int id, const std::string& path) {
    bridge.invoke(
        Call{"http.fetch", Json{{"requestId", id}, {"method", "GET"}, {"url", server.url(path)}}, "main"},
        answers.reply_for(id));
  };

  // Both workers are held by a request each; the third waits in the queue and is cancelled there.
  fetch(1, "/hang");
  fetch(2, "/hang");
  ASSERT_TRUE(server.wait_for(2));
  fetch(3, "/queued");
  Result cancelled = fail("no answer");
  bridge.invoke(Call{"http.cancel", Json{{"requestId", 3}}, "main"},
                [&](Result r) { cancelled = std::move(r); });
  EXPECT_EQ(cancelled, Json(nullptr));
  server.release();

  for (int id : {1, 2}) {
    auto answer = answers.take(id);
    ASSERT_TRUE(answer) << id;
    ASSERT_TRUE(*answer) << answer->error();
    EXPECT_EQ((**answer)["status"], 200);
  }
  auto third = answers.take(3);
  ASSERT_TRUE(third);
  EXPECT_EQ(*third, fail("request cancelled"));
  // Had it been sent, the server would have seen it before the worker could answer.
  EXPECT_EQ(server.seen(), (std::vector<std::string>{"/hang", "/hang"}));

  // The id is free again once answered.
  fetch(3, "/again");
  auto again = answers.take(3);
  ASSERT_TRUE(again && *again);
}

TEST(HttpService, AnswersCarryTheReasonPhraseOfTheStatusLine) {
  struct Case {
    std::string status_line;
    int status;
    std::string status_text;
  };
  const Case cases[] = {
      {"HTTP/1.1 404 Not Found", 404, "Not Found"},
      {"HTTP/1.1 503 Slow Down", 503, "Slow Down"},
      {"HTTP/1.1 200 OK", 200, "OK"},
      {"HTTP/1.1 403 ", 403, ""},
      {"HTTP/1.1 500 Gr\xc3\xbc\xc3\x9f Gott", 500, ""},  // not ASCII
      {"HTTP/1.1 500 \xff\xfe", 500, ""},                 // not even UTF-8
  };
  Inline inline_executor;
  HttpAllowList allow({"http://127.0.0.1:*"});
  Bridge bridge(inline_executor, inline_executor);
  register_http_service(bridge, allow, inline_executor);
  int id = 0;
  for (const Case& c : cases) {
    CannedServer server(c.status_line + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nno");
    ASSERT_NE(server.port(), 0);
    std::optional<Result> answer;
    bridge.invoke(Call{"http.fetch",
                       Json{{"requestId", ++id},
                            {"method", "GET"},
                            {"url", "http://127.0.0.1:" + std::to_string(server.port()) + "/export.pdf"}},
                       "main"},
                  [&](Result r) { answer = std::move(r); });
    ASSERT_TRUE(answer) << c.status_line;
    ASSERT_TRUE(*answer) << c.status_line << ": " << answer->error();
    EXPECT_EQ((**answer)["status"], c.status) << c.status_line;
    EXPECT_EQ((**answer)["status_text"], c.status_text) << c.status_line;
    // The answer crosses to the page as JSON text.
    EXPECT_NO_THROW(Bridge::encode(*answer)) << c.status_line;
  }
}
