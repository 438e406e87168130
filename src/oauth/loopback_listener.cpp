#include "loopback_listener.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tessaray::oauth {
namespace {

constexpr const char* kLoopbackHost = "127.0.0.1";

// Only SO_REUSEADDR, so a port left in TIME_WAIT by the previous sign-in can be bound again.
// The library's default also sets SO_REUSEPORT, which would let two listeners share a port.
void loopback_socket_options(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The HTTP library reports only that a bind failed; a bind of our own with the same options
// tells why, in the system's words.
std::string bind_failure_message(std::uint16_t port) {
  FileDescriptor sock{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
  if (sock.fd < 0) return std::strerror(errno);
  loopback_socket_options(sock.fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  ::inet_pton(AF_INET, kLoopbackHost, &address.sin_addr);
  if (::bind(sock.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
  }
  return "the address could not be bound";
}

}  // namespace

std::expected<std::unique_ptr<LoopbackListener>, std::string> LoopbackListener::bind_first_free(
    const std::vector<std::uint16_t>& ports, std::string expected_state) {
  if (ports.empty()) return std::unexpected("no loopback ports configured");
  std::string last_failure;
  for (const std::uint16_t port : ports) {
    auto server = std::make_unique<httplib::Server>();
    server->set_socket_options(loopback_socket_options);
    if (server->bind_to_port(kLoopbackHost, port)) {
      auto listener =
          std::make_unique<LoopbackListener>(Key{}, std::move(server), port, std::move(expected_state));
      try {
        listener->start();
      } catch (const std::system_error& e) {
        return std::unexpected(std::string("loopback task join error: ") + e.what());
      }
      return listener;
    }
    last_failure = "port " + std::to_string(port) + ": " + bind_failure_message(port);
  }
  return std::unexpected("could not bind any loopback port in range " + std::to_string(ports.front()) + "-" +
                         std::to_string(ports.back()) + ": " + last_failure);
}

LoopbackListener::LoopbackListener(Key, std::unique_ptr<httplib::Server> server, std::uint16_t port,
                                   std::string expected_state)
    : server_(std::move(server)), port_(port), expected_state_(std::move(expected_state)) {
  // One worker and one request per connection: requests are served strictly one at a time, and
  // a browser's idle keep-alive connection cannot hold the only worker.
  server_->new_task_queue = [] { return new httplib::ThreadPool(1); };  // owned by the server
  server_->set_keep_alive_max_count(1);
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    const Page page = answer(request.target);
    response.status = page.status;
    response.set_content(page.body, page.content_type);
    return httplib::Server::HandlerResponse::Handled;
  });
}

LoopbackListener::~LoopbackListener() { stop_and_join(); }

void LoopbackListener::start() {
  listener_ = std::thread([this] {
    server_->listen_after_bind();
    {
      std::lock_guard lock(mutex_);
      listener_ended_ = true;
    }
    changed_.notify_all();
  });
}

Page LoopbackListener::answer(const std::string& target) {
  CallbackVerdict verdict = classify_callback(target, expected_state_);
  Page page = page_for(verdict);
  if (std::holds_alternative<NotTheCallback>(verdict)) return page;
  {
    std::lock_guard lock(mutex_);
    if (verdict_) return page;  // already settled; a late request changes nothing
    verdict_ = std::move(verdict);
  }
  changed_.notify_all();
  return page;
}

void LoopbackListener::stop_and_join() {
  if (!listener_.joinable()) return;
  std::unique_lock lock(mutex_);
  // stop() only acts once the accept loop runs, so repeat it until the loop has ended.
  while (!listener_ended_) {
    lock.unlock();
    server_->stop();
    lock.lock();
    changed_.wait_for(lock, std::chrono::milliseconds(10), [this] { return listener_ended_; });
  }
  lock.unlock();
  listener_.join();  // the worker has written its last answer by now
}

std::expected<std::string, std::string> LoopbackListener::wait_for_code(
    std::chrono::steady_clock::time_point deadline) {
  std::optional<CallbackVerdict> verdict;
  bool ended_early = false;
  {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline, [this] { return verdict_.has_value() || listener_ended_; });
    verdict = verdict_;
    ended_early = !verdict_ && listener_ended_;
  }
  stop_and_join();

  if (verdict) {
    if (auto* code = std::get_if<CallbackCode>(&*verdict)) return std::move(code->code);
    return std::unexpected(std::get<CallbackRefused>(*verdict).error);
  }
  if (ended_early) return std::unexpected("loopback receive error: the listener stopped accepting");
  return std::unexpected(
      "timed out waiting for the OAuth callback — sign-in window closed without completing");
}

}  // namespace tessaray::oauth
