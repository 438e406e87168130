// The browser host: the same page, bridge and services served on 127.0.0.1 to any browser, for
// development and the end-to-end tests. Every bridge request must carry the per-launch key and
// come from the host's own origin; the Host header is checked too, so a page of another site
// cannot reach the port through a rebound DNS name.
#include "platform/browser_host.hpp"

#include <glib.h>
#include <httplib.h>
#include <sodium.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/app.hpp"
#include "platform/injected_scripts.hpp"

namespace tessaray::platform {

namespace {

// Header in which an invoke call carries key_; the event stream takes the key from its query
// instead.
constexpr std::string_view key_header = "X-Tessaray-Key";

// Compares in time that does not depend on where the texts differ, so the duration tells nothing
// of how much of a guess was right. sodium_memcmp reads the same number of bytes from both sides,
// so the sizes must match first.
bool same_secret(std::string_view given, std::string_view expected) {
  return given.size() == expected.size() && sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// The key is pasted unescaped into the URL that show() prints and into a query parameter, so only
// characters a URL need not escape pass. "a-1" passes; "a b", an empty text or 257 characters do
// not.
bool key_text_ok(std::string_view key) {
  return !key.empty() && key.size() <= 256 && std::ranges::all_of(key, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
  });
}

// One open event stream.
struct Subscriber {
  // Guards queue and connected, and is the mutex that wake waits on.
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> queue;
  bool connected = false;
};

}  // namespace

// Fans events out to the open streams. Where both locks are needed, mutex_ is taken before a
// subscriber's own mutex; taking them the other way round could deadlock. The stream callbacks
// share ownership of this object, so it outlives the host if a stream ends late.
class BrowserHost::EventStreams {
 public:
  std::shared_ptr<Subscriber> add() {
    auto s = std::make_shared<Subscriber>();
    std::lock_guard lock(mutex_);
    subscribers_.push_back(s);
    return s;
  }
  void remove(const std::shared_ptr<Subscriber>& s) {
    std::lock_guard lock(mutex_);
    subscribers_.remove(s);
  }
  // Builds the frame once, before locking, and queues a copy per stream. Name "saved" with payload
  // {"n":1} becomes "event: saved", "data: {"n":1}" and a blank line that ends the event. The
  // compact dump escapes line breaks inside strings, so the data stays on one line.
  void publish(const std::string& name, const Json& payload) {
    std::string frame =
        "event: " + name + "\ndata: " + payload.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n\n";
    std::lock_guard lock(mutex_);
    for (auto& s : subscribers_) {
      std::lock_guard l(s->mutex);
      s->queue.push_back(frame);
      s->wake.notify_one();
    }
  }
  void stop() {
    stopping_ = true;
    std::lock_guard lock(mutex_);
    for (auto& s : subscribers_) {
      // Taking the subscriber's mutex ensures that a stream which has just found nothing to do is
      // already asleep when the wake comes, and so cannot miss it.
      std::lock_guard l(s->mutex);
      s->wake.notify_all();
    }
  }
  bool stopping() const { return stopping_; }

 private:
  std::mutex mutex_;
  std::list<std::shared_ptr<Subscriber>> subscribers_;
  std::atomic<bool> stopping_ = false;
};

namespace {

// Puts the script ahead of the page's own scripts. In "<html><head><title>" the tag is found at 6
// and the script goes in at 12, past its six characters. Without a plain head tag it goes to the
// very front.
std::string with_injected_script(std::string html, const std::string& script) {
  std::string tag = "<script>" + script + "</script>";
  auto head = html.find("<head>");
  if (head == std::string::npos) head = html.find("<HEAD>");
  if (head != std::string::npos)
    html.insert(head + 6, tag);
  else
    html.insert(0, tag);
  return html;
}

void refuse(httplib::Response& res) {
  res.status = 403;
  res.set_content(R"({"ok":false,"error":"forbidden"})", "application/json");
}

}  // namespace

BrowserHost::BrowserHost(App& app, std::string address)
    : PageHost(app), address_(std::move(address)), streams_(std::make_shared<EventStreams>()) {}

BrowserHost::~BrowserHost() {
  close();
  if (loop_) g_main_loop_unref(loop_);
}

std::expected<void, std::string> BrowserHost::open() {
  const std::string loopback = "127.0.0.1:";
  if (!address_.starts_with(loopback))
    return std::unexpected("browser host: the address must be 127.0.0.1:PORT, not " + address_);
  int port = -1;
  std::string_view port_text = std::string_view(address_).substr(loopback.size());
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // Checking end refuses trailing text: "8080x" parses as 8080 but stops at the x. An empty port
  // fails in ec, and 70000 fails the range check.
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 0 || port > 65535)
    return std::unexpected("browser host: invalid port in " + address_);

  const Context& context = app().context();
  key_ = context.config.host.browser_key.empty() ? context.channel_key : context.config.host.browser_key;
  if (!key_text_ok(key_))
    return std::unexpected(
        std::string("browser host: the key may hold only letters, digits, '-', '_', '.', '~'"));

  server_ = std::make_unique<httplib::Server>();
  // httplib takes ownership of the queue it is handed. Event streams hold a thread each.
  server_->new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(48).release(); };
  server_->set_payload_max_length(std::size_t{1} << 30);
  server_->set_read_timeout(300);
  server_->set_write_timeout(300);
  script_ = injected_scripts(Transport::http, context.config.window.label, "", context.config.page_settings);
  add_routes();

  // Binding apart from listening lets open() report a busy port and learn the real one. Port 0
  // asks the system for a free port, and own_host_ then holds that number. It is set before the
  // listener starts, because the handlers read it without a lock.
  int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1")
                        : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return std::unexpected("browser host: cannot listen on " + address_);
  own_host_ = "127.0.0.1:" + std::to_string(bound);
  listener_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  loop_ = g_main_loop_new(nullptr, FALSE);
  return {};
}

void BrowserHost::deliver(const std::string& name, const Json& payload) { streams_->publish(name, payload); }

void BrowserHost::show() {
  // The key sits in the fragment, which a browser does not send to the server. The flush matters
  // when stdout is a pipe, where the line would otherwise wait in the buffer.
  std::printf("Tessaray page: http://%s/#key=%s\n", own_host_.c_str(), key_.c_str());
  std::fflush(stdout);
}

void BrowserHost::loop() { g_main_loop_run(loop_); }

void BrowserHost::quit() { g_main_loop_quit(loop_); }

// Repeated calls do nothing once server_ is null. The streams are woken before the server stops,
// since its threads may be asleep in them, and the listener is joined before the server it points
// to is destroyed. After a failed open() there may be no listener to join.
void BrowserHost::close() {
  if (!server_) return;
  if (listener_.joinable()) spdlog::info("browser host: stopping");
  streams_->stop();
  server_->stop();
  if (listener_.joinable()) listener_.join();
  server_.reset();
}

void BrowserHost::add_routes() {
  auto host_ok = [this](const httplib::Request& req) { return req.get_header_value("Host") == own_host_; };
  auto origin_ok = [this](const httplib::Request& req) {
    return !req.has_header("Origin") || req.get_header_value("Origin") == "http://" + own_host_;
  };

  server_->Post(
      "/__tessaray/invoke", [this, host_ok, origin_ok](const httplib::Request& req, httplib::Response& res) {
        if (!host_ok(req) || !origin_ok(req) ||
            !same_secret(req.get_header_value(std::string(key_header).c_str()), key_))
          return refuse(res);
        auto call = Bridge::parse(req.body);
        Result result;
        if (!call) {
          result = fail(call.error());
        } else {
          // The bridge may answer on another thread, so this server thread blocks on the future
          // until it does. The promise is shared because a std::function must be copyable, and it
          // accepts one answer only.
          auto answer = std::make_shared<std::promise<Result>>();
          auto future = answer->get_future();
          app().bridge().invoke(std::move(*call), [answer](Result r) { answer->set_value(std::move(r)); });
          result = future.get();
        }
        res.set_header("Cache-Control", "no-store");
        res.set_content(Bridge::encode(result), "application/json");
      });

  server_->Get(
      "/__tessaray/events", [this, host_ok, origin_ok](const httplib::Request& req, httplib::Response& res) {
        // A browser's EventSource cannot set request headers, so the key comes as a query
        // parameter.
        if (!host_ok(req) || !origin_ok(req) || !same_secret(req.get_param_value("key"), key_))
          return refuse(res);
        // Registered before the first write, so events published meanwhile wait in the queue and
        // follow the greeting.
        auto subscriber = streams_->add();
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [streams = streams_, subscriber](std::size_t, httplib::DataSink& sink) {
              std::unique_lock lock(subscriber->mutex);
              // httplib calls this provider again after each successful write. The first call
              // sends a greeting at once, with a reconnect delay of 1000 ms, so the page need not
              // wait for an event to see the stream open.
              if (!subscriber->connected) {
                subscriber->connected = true;
                std::string hello = "retry: 1000\n: connected\n\n";
                return sink.write(hello.data(), hello.size());
              }
              // After 15 quiet seconds a comment line goes out, which the page ignores. It also
              // lets a write to a vanished client fail, which ends the stream and frees its
              // thread.
              subscriber->wake.wait_for(lock, std::chrono::seconds(15),
                                        [&] { return !subscriber->queue.empty() || streams->stopping(); });
              if (streams->stopping()) {
                sink.done();
                return true;
              }
              std::string out = subscriber->queue.empty() ? ": keep-alive\n\n" : "";
              while (!subscriber->queue.empty()) {
                out += subscriber->queue.front();
                subscriber->queue.pop_front();
              }
              return sink.write(out.data(), out.size());
            },
            [streams = streams_, subscriber](bool) { streams->remove(subscriber); });
      });

  // Routes are tried in order of registration, so this catch-all has to come after the events
  // route.
  server_->Get(".*", [this, host_ok](const httplib::Request& req, httplib::Response& res) {
    if (!host_ok(req)) return refuse(res);
    auto served = serve_asset(*app().context().assets, req.path);
    if (!served) {
      res.status = 404;
      return;
    }
    bool html = served->content_type.starts_with("text/html");
    if (html) {
      served->body = with_injected_script(std::move(served->body), script_);
      // The injected script is built anew at each launch, so a cached page could carry an old one.
      res.set_header("Cache-Control", "no-store");
    }
    res.set_content(std::move(served->body), served->content_type.c_str());
  });
}

std::unique_ptr<PageHost> make_browser_host(App& app, std::string address) {
  return std::make_unique<BrowserHost>(app, std::move(address));
}

}  // namespace tessaray::platform
