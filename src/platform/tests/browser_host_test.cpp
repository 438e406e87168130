// The browser host over real HTTP: events reach an open event stream, and the stream, like the
// bridge, needs the key.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/app.hpp"

using namespace tessaray::platform;
using namespace std::chrono_literals;

namespace {

// Binds to port 0, which lets the kernel choose, and reads the choice back with getsockname. The
// socket is closed before returning so that the host can bind the same number.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace

TEST(BrowserHost, EventsStreamToSubscribersWithTheKey) {
  const int port = free_port();
  const std::string host = "127.0.0.1:" + std::to_string(port);

  AppConfig config;
  config.product_name = config.window.title = "Tessaray";
  // What TESSARAY_BROWSER_HOST and TESSARAY_BROWSER_HOST_KEY give at start-up.
  config.host.browser_address = host;
  config.host.browser_key = "test-key";
  App app(config, random_key());
  // Turns each call into an event carrying the same arguments, which lets the test trigger events
  // over HTTP and recognise them by n.
  app.bridge().add("ping", RunOn::worker, [&app](const Json& args) -> Result {
    if (auto sent = app.emit("test:ping", args); !sent) return fail(sent.error());
    return Json(nullptr);
  });
  ASSERT_TRUE(app.build_context());
  // run blocks until the host stops, so it needs its own thread. The thread uses app by reference
  // and must be joined before app goes away.
  std::thread host_thread([&app] { EXPECT_EQ(app.run(), 0); });

  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(5);
  bool up = false;
  // The host starts listening at some moment after the thread begins; until then Get gives an
  // empty result. 200 tries with 50 ms pauses allow about 10 s.
  for (int i = 0; i < 200 && !up; ++i) {
    auto res = client.Get("/");
    up = res && res->status == 200;
    if (!up) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(up);

  EXPECT_EQ(client.Get("/__tessaray/events?key=wrong")->status, 403);

  std::mutex mutex;
  std::condition_variable changed;
  std::string received;
  std::thread reader([&] {
    httplib::Client stream("127.0.0.1", port);
    // The stream may stay silent between events, so it gets a longer limit than the 5 s of the
    // other client.
    stream.set_read_timeout(30);
    stream.Get("/__tessaray/events?key=test-key", [&](const char* data, std::size_t size) {
      std::lock_guard lock(mutex);
      received.append(data, size);
      changed.notify_all();
      // Searches all the text so far, not just this chunk, because an event may arrive split.
      // Returning false ends the Get and with it the reader thread.
      return received.find("\"n\":2") == std::string::npos;  // stop after the second event
    });
  });
  {
    // An event sent before the stream is open could be missed, so the calls below wait for the
    // stream's greeting.
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        changed.wait_for(lock, 30s, [&] { return received.find(": connected") != std::string::npos; }));
  }

  httplib::Headers headers = {{"X-Tessaray-Key", "test-key"}};
  for (int n : {1, 2}) {
    auto res = client.Post("/__tessaray/invoke", headers,
                           R"({"cmd":"ping","args":{"n":)" + std::to_string(n) + R"(},"label":"main"})",
                           "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, R"({"ok":true,"value":null})");
  }
  // After the join nothing else writes to received, so the checks below read it without the lock.
  reader.join();
  EXPECT_NE(received.find("event: test:ping\ndata: {\"n\":1}\n\n"), std::string::npos) << received;
  EXPECT_LT(received.find("{\"n\":1}"), received.find("{\"n\":2}"));

  // Without the key the bridge refuses.
  EXPECT_EQ(client.Post("/__tessaray/invoke", R"({"cmd":"ping","label":"main"})", "application/json")->status,
            403);

  // The signal goes to the test process itself; run must then return 0, which the host thread
  // checks.
  kill(getpid(), SIGTERM);  // the host stops on SIGTERM
  host_thread.join();
}
