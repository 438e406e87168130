// The sign-in's loopback HTTP listener on 127.0.0.1: it receives the browser's redirect.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "callback.hpp"

namespace httplib {
class Server;
}

namespace tessaray::oauth {

class LoopbackListener {
 public:
  // Binds 127.0.0.1 on the first port of `ports` that is free and starts serving, one request
  // at a time, until the wait ends. Fails with the bind error of the last port tried.
  static std::expected<std::unique_ptr<LoopbackListener>, std::string> bind_first_free(
      const std::vector<std::uint16_t>& ports, std::string expected_state);

  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }

  // Waits until a request settles the sign-in (an authorization code, or a refused redirect)
  // or the deadline passes. The listener is stopped and its port released before this returns,
  // whatever the outcome.
  std::expected<std::string, std::string> wait_for_code(std::chrono::steady_clock::time_point deadline);

  struct Key {  // only bind_first_free constructs a listener
   private:
    friend class LoopbackListener;
    Key() = default;
  };
  LoopbackListener(Key, std::unique_ptr<httplib::Server> server, std::uint16_t port,
                   std::string expected_state);

 private:
  void start();
  void stop_and_join();
  Page answer(const std::string& target);

  std::unique_ptr<httplib::Server> server_;
  std::uint16_t port_;
  std::string expected_state_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<CallbackVerdict> verdict_;  // the first request that settled the sign-in
  bool listener_ended_ = false;
  std::thread listener_;
};

}  // namespace tessaray::oauth
