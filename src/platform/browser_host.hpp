// The browser host's own members. Private to browser_host.cpp: the rest of the platform knows the
// host only as a PageHost (page_host.hpp).
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/page_host.hpp"

typedef struct _GMainLoop GMainLoop;

namespace httplib {
class Server;
}

namespace tessaray::platform {

class BrowserHost final : public PageHost {
 public:
  BrowserHost(App& app, std::string address);
  ~BrowserHost() override;

 private:
  class EventStreams;  // the open event streams of the page's tabs

  std::expected<void, std::string> open() override;
  void deliver(const std::string& name, const Json& payload) override;
  void show() override;
  void loop() override;
  void quit() override;
  void close() override;

  void add_routes();

  std::string address_;   // as configured: "127.0.0.1:PORT"
  std::string key_;       // every request carries it
  std::string own_host_;  // "127.0.0.1:PORT" with the port bound, as the Host header must say
  std::string script_;    // injected into every page
  std::shared_ptr<EventStreams> streams_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  GMainLoop* loop_ = nullptr;
};

}  // namespace tessaray::platform
