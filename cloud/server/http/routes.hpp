#pragma once
#include <httplib.h>

#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cloud/server/http/path_pattern.hpp"

namespace tessaray::cloud::server::http {

// cpp-httplib's request, with the groups the route's pattern captured.
struct Request : httplib::Request {
  // [0] is the whole path, then each group's text (percent-decoded like the path).
  std::vector<std::string> captures;
};
using Response = httplib::Response;
using Handler = std::function<void(const Request&, Response&)>;
// A handler that reads the body itself, after it has looked at the headers (uploads streamed to
// disk, refused before their body is read).
using ReaderHandler = std::function<void(const Request&, Response&, const httplib::ContentReader&)>;

// The largest body a route takes unless it says otherwise (API requests, sign-in forms).
inline constexpr std::size_t default_body_limit = 1024 * 1024;

// The routing table of the server: per method, path patterns (see PathPattern) over the
// percent-decoded path, tried in the order they were added, those of handlers that read the
// body themselves first. Each route has the largest body it takes: the server refuses a larger
// one (413) from its Content-Length, or as soon as a chunked body grows past it, before the
// handler runs. GET routes take no body unless they say so; a request no route takes may not
// carry one either. Handlers take cpp-httplib's request and response types, so a route reads
// like one of that library's, while the connections are the server's own (see server.hpp).
class Routes {
 public:
  Routes& Get(const std::string& pattern, Handler h, std::size_t max_body = 0);
  Routes& Post(const std::string& pattern, Handler h, std::size_t max_body = default_body_limit);
  Routes& Put(const std::string& pattern, Handler h, std::size_t max_body = default_body_limit);
  // A streamed upload: the handler reads the body and bounds it itself (the server's largest
  // body bounds it too, unless `max_body` is smaller).
  Routes& Put(const std::string& pattern, ReaderHandler h,
              std::size_t max_body = std::numeric_limits<std::size_t>::max());
  Routes& Patch(const std::string& pattern, Handler h, std::size_t max_body = default_body_limit);
  Routes& Delete(const std::string& pattern, Handler h, std::size_t max_body = default_body_limit);

  struct Route {
    PathPattern pattern;
    Handler plain;
    ReaderHandler reader;
    std::size_t max_body = 0;
  };

  // The route of a request (null when none takes it), with its captures put in the request.
  const Route* find(Request& req) const;

  // Looks at a request once its headers are in, before its body is read; answers true when it
  // has written the whole answer itself.
  void set_header_check(std::function<bool(const Request&, Response&)> check) {
    header_check_ = std::move(check);
  }
  // One call per answered request.
  void set_logger(std::function<void(const Request&, const Response&)> log) { logger_ = std::move(log); }
  // Writes the answer when a handler throws.
  void set_exception_handler(std::function<void(const Request&, Response&, std::exception_ptr)> h) {
    exception_handler_ = std::move(h);
  }

  bool check_headers(const Request& req, Response& res) const {
    return header_check_ && header_check_(req, res);
  }
  // Runs the route's handler (404 without one). The reader is given to a handler that reads
  // the body itself.
  void dispatch(const Route* route, const Request& req, Response& res,
                const httplib::ContentReader& reader) const;
  void log(const Request& req, const Response& res) const {
    if (logger_) logger_(req, res);
  }

 private:
  Routes& add(std::vector<Route>& table, const std::string& pattern, Handler plain, ReaderHandler reader,
              std::size_t max_body);
  const std::vector<Route>* table_of(const std::string& method) const;
  std::vector<Route> get_, post_, put_, patch_, delete_;
  std::function<bool(const Request&, Response&)> header_check_;
  std::function<void(const Request&, const Response&)> logger_;
  std::function<void(const Request&, Response&, std::exception_ptr)> exception_handler_;
};

}  // namespace tessaray::cloud::server::http
