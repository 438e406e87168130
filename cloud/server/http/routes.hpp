#pragma once
#include <httplib.h>

#include <exception>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace tessaray::cloud::server::http {

using Request = httplib::Request;
using Response = httplib::Response;
using Handler = std::function<void(const Request&, Response&)>;
// A handler that reads the body itself, after it has looked at the headers (uploads streamed to
// disk, refused before their body is read).
using ReaderHandler = std::function<void(const Request&, Response&, const httplib::ContentReader&)>;

// The routing table of the server: per method, regular expressions over the percent-decoded
// path, tried in the order they were added; a pattern's groups land in `Request::matches`.
// Handlers take cpp-httplib's request and response types, so a route reads like one of that
// library's, while the connections are the server's own (see server.hpp).
class Routes {
 public:
  Routes& Get(const std::string& pattern, Handler h);
  Routes& Post(const std::string& pattern, Handler h);
  Routes& Put(const std::string& pattern, Handler h);
  Routes& Put(const std::string& pattern, ReaderHandler h);
  Routes& Patch(const std::string& pattern, Handler h);
  Routes& Delete(const std::string& pattern, Handler h);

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
  // True when the request goes to a handler that reads the body itself.
  bool reads_body_itself(const Request& req) const;
  // Runs the request's handler (HEAD goes to GET's); 404 when none matches. The reader is given
  // to a handler that reads the body itself.
  void dispatch(Request& req, Response& res, const httplib::ContentReader& reader) const;
  void log(const Request& req, const Response& res) const {
    if (logger_) logger_(req, res);
  }

 private:
  template <typename H>
  struct Route {
    std::regex pattern;
    H handler;
  };
  struct Table {
    std::vector<Route<ReaderHandler>> readers;
    std::vector<Route<Handler>> plain;
  };
  const Table* table_of(const std::string& method) const;
  Table get_, post_, put_, patch_, delete_;
  std::function<bool(const Request&, Response&)> header_check_;
  std::function<void(const Request&, const Response&)> logger_;
  std::function<void(const Request&, Response&, std::exception_ptr)> exception_handler_;
};

}  // namespace tessaray::cloud::server::http
