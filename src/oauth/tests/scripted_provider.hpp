// Test doubles for the sign-in: a token endpoint on loopback whose answers the test scripts, a
// browser that follows the authorization address to the loopback redirect, and a store.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "oauth.hpp"

namespace httplib {
class Server;
}

namespace tessaray::oauth::testing {

// Serves POST /oauth/token on 127.0.0.1 (a free port) with the scripted answer and keeps every
// request it received.
class ScriptedProvider {
 public:
  struct Request {
    std::string content_type;
    std::string body;
  };

  enum class Transport { kHttp, kHttpsSelfSigned };
  explicit ScriptedProvider(Transport transport = Transport::kHttp);
  ~ScriptedProvider();

  std::string base_url() const;
  void answer_with(int status, std::string body);
  std::vector<Request> requests() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  int status_ = 200;
  std::string body_;
  std::vector<Request> requests_;
};

// Plays the system browser: when the sign-in opens the authorization address, it sends the
// scripted request targets, one after another, to the redirect address found in it. "{state}"
// in a target is replaced by the sign-in's state.
class FakeBrowser {
 public:
  struct Hit {
    int status = 0;  // 0 when no answer came
    std::string content_type;
    std::string body;
  };

  explicit FakeBrowser(std::vector<std::string> targets) : targets_(std::move(targets)) {}
  ~FakeBrowser() { finish(); }

  std::function<std::expected<void, std::string>(const std::string&)> opener();
  void finish();  // waits until every scripted request has been answered or refused

  std::string opened_url() const;
  std::string state() const;  // the state parameter of the opened address
  std::vector<Hit> hits();

 private:
  std::vector<std::string> targets_;
  mutable std::mutex mutex_;
  std::string opened_url_;
  std::vector<Hit> hits_;
  std::thread thread_;
};

// The credential store's side of the contract, in memory.
struct FakeStore {
  std::expected<std::optional<std::string>, std::string> stored_refresh = std::optional<std::string>{};
  std::optional<std::string> save_error;  // when set, save_tokens fails with it
  std::vector<TokenTriple> saved;
};

// Deps wired to the provider, the browser (optional) and the store.
Deps make_deps(const ScriptedProvider& provider, FakeStore& store, FakeBrowser* browser);

// A port of 127.0.0.1 that nothing listens on right now.
std::uint16_t free_port();
// Holds a port of 127.0.0.1 bound and listening for the life of the object. It offers to share
// the port, so only a listener that refuses sharing sees it as busy.
class HeldPort {
 public:
  HeldPort();
  ~HeldPort();
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};
// True when a server could bind and listen on the port now (as the sign-in does).
bool can_listen(std::uint16_t port);

}  // namespace tessaray::oauth::testing
