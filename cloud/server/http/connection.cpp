// One client connection: its requests are read and its answers written on the server's I/O
// thread without blocking; each request's handler runs on the handler pool. Between requests
// the connection waits for nothing but its socket.
#include <spdlog/spdlog.h>
#include <strings.h>

#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <future>
#include <limits>
#include <optional>

#include "cloud/server/http/request_parts.hpp"
#include "cloud/server/http/state.hpp"

namespace tessaray::cloud::server::http {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using boost::system::error_code;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t header_limit = 32 * 1024;
constexpr std::size_t chunk_size = 64 * 1024;
// A closing connection reads what the client still sends for this long, so that the answer is
// not lost to a reset.
constexpr std::chrono::milliseconds linger{1000};

bool equals_nocase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

std::string refusal_body(int status) {
  const auto envelope = [](const char* code, const char* message) {
    return std::string(R"({"success":false,"error":{"code":")") + code + R"(","message":")" + message +
           "\"}}";
  };
  switch (status) {
    case 413:
      return envelope("VALIDATION_ERROR", "Request body too large");
    case 414:
      return envelope("VALIDATION_ERROR", "Request target too long");
    case 431:
      return envelope("VALIDATION_ERROR", "Request headers too large");
    case 503:
      return envelope("SERVICE_UNAVAILABLE", "Too many uploads at once from this address; try again shortly");
    default:
      return envelope("VALIDATION_ERROR", "Malformed HTTP request");
  }
}

// A piece of a request body, read for a handler that reads the body itself.
struct Piece {
  bool ok = false;
  bool done = false;
  std::string data;
};

// One request and its answer, handed between the I/O thread and a handler thread.
struct Exchange {
  Request req;
  Response res;
  bool head = false;
  bool close = false;
  bool expect_continue = false;
  const Routes::Route* route = nullptr;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Server::State& s, tcp::socket socket) : s_(s), stream_(std::move(socket)) { ++s_.open; }
  ~Connection() { --s_.open; }

  void start() {
    error_code ec;
    stream_.socket().set_option(tcp::no_delay(true), ec);
    const auto peer = stream_.socket().remote_endpoint(ec);
    if (!ec) {
      remote_addr_ = peer.address().to_string();
      remote_port_ = peer.port();
    }
    wait_for_request();
  }

 private:
  // Idle between requests: only the keep-alive time-out runs. The header time-out starts with
  // the first byte.
  void wait_for_request() {
    if (buffer_.size() > 0) return read_header();
    stream_.expires_after(s_.limits.keep_alive_timeout);
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](error_code ec, std::size_t n) {
      if (ec) return self->close_now();
      self->buffer_.commit(n);
      self->read_header();
    });
  }

  void read_header() {
    parser_.emplace();
    parser_->header_limit(header_limit);
    // Body sizes are judged once the headers are in (see on_header), so that a route may refuse
    // an oversized body with its own answer.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    stream_.expires_after(s_.limits.header_timeout);
    bhttp::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](error_code ec, std::size_t) { self->on_header(ec); });
  }

  void on_header(error_code ec) {
    ex_ = std::make_shared<Exchange>();
    if (ec == bhttp::error::header_limit) return refuse(431);
    if (ec == bhttp::error::body_limit) return refuse(413);
    if (ec == bhttp::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::eof ||
        ec == asio::error::connection_reset || ec == bhttp::error::partial_message)
      return close_now();
    if (ec) return refuse(400);

    const auto& msg = parser_->get();
    if (msg.target().size() > s_.limits.max_target) return refuse(414);
    auto& req = ex_->req;
    req.method = std::string(msg.method_string());
    req.target = std::string(msg.target());
    req.version = msg.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
    for (const auto& field : msg)
      req.headers.emplace(std::string(field.name_string()), std::string(field.value()));
    const auto query = req.target.find('?');
    req.path = decode_url(std::string_view(req.target).substr(0, query), false);
    // No path of this server holds U+0000; a database would cut an id there.
    if (req.path.find('\0') != std::string::npos) return refuse(400);
    if (query != std::string::npos) parse_query(std::string_view(req.target).substr(query + 1), req.params);
    req.remote_addr = remote_addr_;
    req.remote_port = remote_port_;
    ex_->head = req.method == "HEAD";
    ex_->close = !msg.keep_alive();
    ex_->expect_continue = equals_nocase(req.get_header_value("Expect"), "100-continue");
    body_deadline_ = std::chrono::steady_clock::now() + s_.limits.body_timeout;

    // The route's limit holds whatever the framing: announced lengths are refused at once,
    // chunked bodies by the parser as soon as they grow past it. Both before anything else
    // looks at the request, signed in or not.
    ex_->route = s_.routes.find(req);
    const std::uint64_t limit = std::min(ex_->route ? ex_->route->max_body : 0, s_.limits.max_body);
    if (parser_->content_length() && *parser_->content_length() > limit) return refuse(413);
    parser_->body_limit(limit);

    if (s_.routes.check_headers(req, ex_->res)) {
      // Refused from its headers: a body still on the line goes with the connection.
      if (!parser_->is_done()) ex_->close = true;
      return respond();
    }
    if (ex_->route && ex_->route->reader) return run_streamed();
    if (parser_->is_done()) return run_handler(false);
    send_continue([self = shared_from_this()] { self->read_body(); });
  }

  // "100 Continue" to a client that waits for it before sending its body.
  template <typename Next>
  void send_continue(Next next) {
    if (!ex_->expect_continue) return next();
    ex_->expect_continue = false;
    static const std::string line = "HTTP/1.1 100 Continue\r\n\r\n";
    stream_.expires_at(body_deadline_);
    asio::async_write(stream_, asio::buffer(line),
                      [self = shared_from_this(), next](error_code ec, std::size_t) {
                        if (ec) return self->close_now();
                        next();
                      });
  }

  // The whole body into the request, then the handler.
  void read_body() {
    if (parser_->is_done()) return run_handler(false);
    read_piece([self = shared_from_this()](Piece piece) {
      if (!piece.ok) return piece.done ? self->refuse(413) : self->close_now();
      self->ex_->req.body += piece.data;
      self->read_body();
    });
  }

  // Reads what comes next of the body, up to one chunk. A failed piece with `done` set means
  // the body is over the limit.
  template <typename Then>
  void read_piece(Then then) {
    if (parser_->is_done()) return then(Piece{true, true, {}});
    chunk_.resize(chunk_size);
    auto& body = parser_->get().body();
    body.data = chunk_.data();
    body.size = chunk_.size();
    stream_.expires_at(body_deadline_);
    bhttp::async_read(
        stream_, buffer_, *parser_, [self = shared_from_this(), then](error_code ec, std::size_t) {
          if (ec == bhttp::error::need_buffer) ec = {};
          Piece piece;
          piece.ok = !ec;
          piece.done = ec ? ec == bhttp::error::body_limit : self->parser_->is_done();
          if (!ec)
            piece.data.assign(self->chunk_.data(), self->chunk_.size() - self->parser_->get().body().size);
          then(std::move(piece));
        });
  }

  // Called on a handler thread: hands the handler the body piece by piece as the I/O thread
  // reads it.
  bool pull_body(const httplib::ContentReceiver& receive) {
    bool continued = false;
    while (true) {
      auto promise = std::make_shared<std::promise<Piece>>();
      auto next = promise->get_future();
      asio::post(stream_.get_executor(), [self = shared_from_this(), promise, first = !continued] {
        auto read = [self, promise] {
          self->read_piece([promise](Piece p) { promise->set_value(std::move(p)); });
        };
        if (first) return self->send_continue(read);
        read();
      });
      continued = true;
      while (next.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (s_.stopping) return false;
      const Piece piece = next.get();
      if (!piece.ok) return false;
      if (!piece.data.empty() && !receive(piece.data.data(), piece.data.size())) return false;
      if (piece.done) return true;
    }
  }

  // A handler that reads its body as it arrives runs on the upload threads, within the share of
  // its client's address.
  void run_streamed() {
    if (!s_.begin_upload(remote_addr_)) return refuse(503);
    upload_counted_ = true;
    run_handler(true);
  }

  void run_handler(bool streamed) {
    asio::post(streamed ? s_.uploads : s_.pool, [self = shared_from_this(), streamed] {
      auto& ex = *self->ex_;
      const httplib::ContentReader reader(
          [self, streamed, &ex](const httplib::ContentReceiver& receive) {
            return streamed ? self->pull_body(receive) : receive(ex.req.body.data(), ex.req.body.size());
          },
          [](const httplib::MultipartContentHeader&, const httplib::ContentReceiver&) { return false; });
      if (!streamed && ex.req.is_multipart_form_data()) {
        auto parts = parse_multipart(ex.req.get_header_value("Content-Type"), ex.req.body);
        if (parts) {
          ex.req.files = std::move(*parts);
          ex.req.body.clear();
        } else {
          ex.res.status = 400;
        }
      }
      if (ex.res.status == -1) self->s_.routes.dispatch(ex.route, ex.req, ex.res, reader);
      if (self->upload_counted_) {
        self->upload_counted_ = false;
        self->s_.end_upload(self->remote_addr_);
      }
      self->s_.routes.log(ex.req, ex.res);
      asio::post(self->stream_.get_executor(), [self] {
        // A handler that answered without reading all of the body leaves the rest on the line.
        if (!self->parser_->is_done()) self->ex_->close = true;
        self->respond();
      });
    });
  }

  // An answer of the HTTP layer itself to a request it cannot take, in the API's error
  // envelope; the connection closes, as what is left of the request is not read.
  void refuse(int status) {
    ex_->res = Response{};
    ex_->res.status = status;
    ex_->res.set_header("Cache-Control", "no-store");
    if (status == 503) ex_->res.set_header("Retry-After", "1");
    ex_->res.set_content(refusal_body(status), "application/json");
    ex_->close = true;
    respond();
  }

  void respond() {
    auto& ex = *ex_;
    auto& res = ex.res;
    if (res.status == -1) res.status = 200;
    if (s_.stopping || equals_nocase(res.get_header_value("Connection"), "close")) ex.close = true;
    const bool provided = static_cast<bool>(res.content_provider_);
    const bool has_body = !(res.status < 200 || res.status == 204 || res.status == 304);
    const std::size_t length = provided ? res.content_length_ : res.body.size();

    head_ = "HTTP/1.1 " + std::to_string(res.status) + " " +
            std::string(bhttp::obsolete_reason(static_cast<bhttp::status>(res.status))) + "\r\n";
    for (const auto& [name, value] : res.headers) {
      if (equals_nocase(name, "Connection") || equals_nocase(name, "Content-Length") ||
          equals_nocase(name, "Keep-Alive"))
        continue;
      head_ += name + ": " + value + "\r\n";
    }
    if (has_body && length > 0 && !res.has_header("Content-Type")) head_ += "Content-Type: text/plain\r\n";
    if (has_body) head_ += "Content-Length: " + std::to_string(length) + "\r\n";
    if (ex.close) {
      head_ += "Connection: close\r\n";
    } else {
      // Clients that honour the hint drop an idle connection a second before the server does, so
      // they never send a request on a connection the server is closing at that moment.
      const auto idle =
          std::chrono::duration_cast<std::chrono::seconds>(s_.limits.keep_alive_timeout).count() - 1;
      head_ +=
          "Connection: keep-alive\r\nKeep-Alive: timeout=" + std::to_string(std::max<long long>(1, idle)) +
          "\r\n";
    }
    head_ += "\r\n";

    const bool inline_body = has_body && !ex.head && !provided;
    const std::array<asio::const_buffer, 2> out{
        asio::const_buffer(head_.data(), head_.size()),
        inline_body ? asio::const_buffer(res.body.data(), res.body.size()) : asio::const_buffer{}};
    stream_.expires_after(s_.limits.body_timeout);
    asio::async_write(
        stream_, out,
        [self = shared_from_this(), stream = provided && has_body && !ex.head](error_code ec, std::size_t) {
          if (ec) return self->close_now();
          if (stream) return self->write_provided(0);
          self->finish();
        });
  }

  // The body of an answer with a content provider, one chunk at a time.
  void write_provided(std::size_t offset) {
    auto& res = ex_->res;
    if (offset >= res.content_length_) {
      res.content_provider_success_ = true;
      return finish();
    }
    chunk_.clear();
    bool ok = false;
    {
      httplib::DataSink sink;
      sink.write = [this](const char* d, std::size_t n) {
        chunk_.insert(chunk_.end(), d, d + n);
        return true;
      };
      sink.is_writable = [] { return true; };
      sink.done = [] {};
      try {
        ok = res.content_provider_(offset, std::min(chunk_size, res.content_length_ - offset), sink);
      } catch (const std::exception& e) {
        spdlog::error("{} {}: writing the answer failed: {}", ex_->req.method, ex_->req.path, e.what());
      }
    }
    // The length is promised in the headers: an answer cut short can only end the connection.
    if (!ok || chunk_.empty()) return close_now();
    stream_.expires_after(s_.limits.body_timeout);
    asio::async_write(stream_, asio::buffer(chunk_),
                      [self = shared_from_this(), offset](error_code ec, std::size_t n) {
                        if (ec) return self->close_now();
                        self->write_provided(offset + n);
                      });
  }

  void finish() {
    const bool close = ex_->close;
    ex_.reset();
    parser_.reset();
    if (close) return close_gracefully();
    wait_for_request();
  }

  // Ends our side, then reads (and drops) what the client still sends for a moment, so that the
  // answer reaches it before the socket goes.
  void close_gracefully() {
    error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close_now();
    buffer_.clear();
    stream_.expires_after(linger);
    drain();
  }

  void drain() {
    stream_.async_read_some(buffer_.prepare(64 * 1024),
                            [self = shared_from_this()](error_code ec, std::size_t) {
                              if (ec) return self->close_now();
                              self->buffer_.clear();
                              self->drain();
                            });
  }

  void close_now() {
    error_code ec;
    stream_.socket().close(ec);
  }

  Server::State& s_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::buffer_body>> parser_;
  std::shared_ptr<Exchange> ex_;
  std::vector<char> chunk_;
  std::string head_;
  std::string remote_addr_;
  int remote_port_ = -1;
  std::chrono::steady_clock::time_point body_deadline_;
  bool upload_counted_ = false;
};

// A connection over the cap: answered at once, then closed after a short linger.
class Refusal : public std::enable_shared_from_this<Refusal> {
 public:
  explicit Refusal(tcp::socket socket) : stream_(std::move(socket)) {}
  void start() {
    static const std::string body =
        R"({"success":false,"error":{"code":"SERVICE_UNAVAILABLE","message":"The server has too many open connections; try again shortly"}})";
    static const std::string answer =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
        "Cache-Control: no-store\r\nRetry-After: 1\r\nConnection: close\r\n"
        "Content-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    stream_.expires_after(linger);
    asio::async_write(stream_, asio::buffer(answer), [self = shared_from_this()](error_code ec, std::size_t) {
      if (ec) return;
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
      self->drain();
    });
  }

 private:
  void drain() {
    stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](error_code ec, std::size_t) {
      if (!ec) self->drain();
    });
  }
  beast::tcp_stream stream_;
  std::array<char, 1024> scratch_{};
};

}  // namespace

void serve_connection(Server::State& state, tcp::socket socket) {
  std::make_shared<Connection>(state, std::move(socket))->start();
}

void refuse_connection(tcp::socket socket) { std::make_shared<Refusal>(std::move(socket))->start(); }

}  // namespace tessaray::cloud::server::http
