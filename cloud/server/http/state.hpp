#pragma once
// What the acceptor and every connection of a Server share.
#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <mutex>
#include <string>
#include <unordered_map>

#include "cloud/server/http/server.hpp"

namespace tessaray::cloud::server::http {

struct Server::State {
  State(const Routes& r, Limits l)
      : routes(r),
        limits(l),
        pool(static_cast<std::size_t>(std::max(1, l.handler_threads))),
        uploads(static_cast<std::size_t>(std::max(1, l.upload_threads))) {}

  // Counts a streamed upload from `address`; false when that address already runs its share.
  bool begin_upload(const std::string& address) {
    std::lock_guard lock(upload_mutex);
    auto& n = uploads_by_address[address];
    if (n >= limits.uploads_per_address) return false;
    ++n;
    return true;
  }
  void end_upload(const std::string& address) {
    std::lock_guard lock(upload_mutex);
    if (auto it = uploads_by_address.find(address); it != uploads_by_address.end() && --it->second <= 0)
      uploads_by_address.erase(it);
  }

  const Routes& routes;
  const Limits limits;
  std::atomic<std::size_t> open{0};
  std::atomic<bool> stopping{false};
  std::mutex upload_mutex;
  std::unordered_map<std::string, int> uploads_by_address;
  // Declared after what the connections use, so that the handlers still queued when the
  // context goes (connections among them) find it all in place.
  boost::asio::io_context io{1};
  boost::asio::ip::tcp::acceptor acceptor{io};
  boost::asio::steady_timer retry{io};
  boost::asio::thread_pool pool;
  boost::asio::thread_pool uploads;
};

// Starts serving an accepted socket (counted in State::open).
void serve_connection(Server::State& state, boost::asio::ip::tcp::socket socket);
// Answers an accepted socket 503 and closes it: the server has as many connections as it takes.
void refuse_connection(boost::asio::ip::tcp::socket socket);

}  // namespace tessaray::cloud::server::http
