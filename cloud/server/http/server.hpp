#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "cloud/server/http/routes.hpp"

namespace tessaray::cloud::server::http {

// What one connection and one request may take.
struct Limits {
  // How long an open connection may wait for the first byte of its next request.
  std::chrono::milliseconds keep_alive_timeout{5'000};
  // From a request's first byte to the end of its headers.
  std::chrono::milliseconds header_timeout{10'000};
  // From the end of the headers to the end of the body (also the limit on each write of an
  // answer to a client that does not read).
  std::chrono::milliseconds body_timeout{120'000};
  // Open connections; one more is answered 503 and closed.
  std::size_t max_connections = 1000;
  // The largest body of any request, whatever its route allows.
  std::size_t max_body = 64u << 20;
  // The longest request target (path and query); a longer one is answered 414.
  std::size_t max_target = 8 * 1024;
  // Threads that run the handlers.
  int handler_threads = 8;
  // Threads of their own for handlers that read their body as it arrives (uploads), so that
  // slow uploads never keep other requests waiting; and how many of those one client address
  // may run at once (one more is answered 503).
  int upload_threads = 32;
  int uploads_per_address = 8;
};

// An HTTP/1.1 server on Boost.Asio/Beast. One thread (the one in run()) accepts connections and
// reads and writes all of them without blocking, so an idle keep-alive connection costs a socket
// and a little memory but no thread; each complete request runs on a bounded pool of handler
// threads, each upload that streams its body on a pool of its own. Slow clients are cut off by
// the time-outs in Limits, and no body grows past its route's limit.
class Server {
 public:
  Server(const Routes& routes, Limits limits);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens (SO_REUSEADDR only, never SO_REUSEPORT, so two servers cannot share an
  // address); port 0 picks a free one. Answers the bound port; throws when it cannot listen.
  int listen(const std::string& host, int port);
  // Serves on the calling thread until stop(); returns once no handler runs any more.
  void run();
  // Ends run(); callable from any thread, also more than once.
  void stop();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace tessaray::cloud::server::http
