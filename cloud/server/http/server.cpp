/*
 * Opens a listening socket, accepts connections one after another on the thread that calls run,
 * and passes each on to be served or refused. Call listen before run; run then blocks until stop
 * ends the event loop, and afterwards waits for both worker pools. The accept chain, the pools and
 * the shutdown flag share one state object.
 */
#include "cloud/server/http/server.hpp"

#include <spdlog/spdlog.h>

#include <boost/asio/ip/tcp.hpp>
#include <stdexcept>

#include "cloud/server/http/state.hpp"

namespace tessaray::cloud::server::http {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

void accept_next(Server::State& s) {
  s.acceptor.async_accept([&s](boost::system::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || s.stopping) return;
    if (ec) {
      // Out of file descriptors, most often: wait a little instead of spinning.
      spdlog::warn("accepting a connection failed: {}", ec.message());
      s.retry.expires_after(std::chrono::milliseconds(100));
      s.retry.async_wait([&s](boost::system::error_code) {
        if (!s.stopping) accept_next(s);
      });
      return;
    }
    // Over the limit the connection is still accepted and then refused, so the accept chain keeps
    // going and clients are not left waiting in the backlog.
    if (s.open.load() >= s.limits.max_connections)
      refuse_connection(std::move(socket));
    else
      serve_connection(s, std::move(socket));
    accept_next(s);
  });
}

}  // namespace

Server::Server(const Routes& routes, Limits limits) : state_(std::make_unique<State>(routes, limits)) {}

Server::~Server() {
  // The pools are joined before state_ is destroyed, so no handler running on them outlives the
  // state; this also covers a server whose run was never called.
  stop();
  state_->pool.join();
  state_->uploads.join();
}

int Server::listen(const std::string& host, int port) {
  auto& a = state_->acceptor;
  boost::system::error_code ec;
  tcp::resolver resolver(state_->io);
  const auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
  if (ec || found.empty())
    throw std::runtime_error("could not listen on " + host + ":" + std::to_string(port));
  const tcp::endpoint at = found.begin()->endpoint();
  a.open(at.protocol(), ec);
  // Each step runs only if the ones before it succeeded, so ec keeps the first error.
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(at, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    spdlog::debug("listening on {}:{} failed: {}", host, port, ec.message());
    // Closing leaves the acceptor not open, so a later run throws instead of accepting on a
    // half-prepared socket.
    a.close();
    throw std::runtime_error("could not listen on " + host + ":" + std::to_string(port));
  }
  // Read back from the socket because port 0 lets the system choose one.
  return a.local_endpoint().port();
}

void Server::run() {
  if (!state_->acceptor.is_open()) throw std::logic_error("Server::run before listen");
  accept_next(*state_);
  state_->io.run();
  boost::system::error_code ec;
  state_->acceptor.close(ec);
  // Handlers still running finish before run() returns; what they answer is dropped.
  state_->pool.join();
  state_->uploads.join();
}

void Server::stop() {
  // The flag is set before the loop is stopped, so an accept callback already under way sees it
  // and does not start another accept.
  state_->stopping = true;
  state_->io.stop();
}

}  // namespace tessaray::cloud::server::http
