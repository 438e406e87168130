// The browser host: the same page, bridge and services served on 127.0.0.1 to any browser, for
// development and the end-to-end tests. Every bridge request must carry the per-launch key and
// come from the host's own origin; the Host header is checked too, so a page of another site
// cannot reach the port through a rebound DNS name.
#include <glib-unix.h>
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
#include "platform/hosts.hpp"
#include "platform/injected_scripts.hpp"

namespace tessaray::platform {

namespace {

constexpr std::string_view key_header = "X-Tessaray-Key";

bool same_secret(std::string_view given, std::string_view expected) {
  return given.size() == expected.size() && sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
}

bool key_text_ok(std::string_view key) {
  return !key.empty() && key.size() <= 256 && std::ranges::all_of(key, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
  });
}

// One open event stream.
struct Subscriber {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> queue;
  bool connected = false;
};

class EventStreams {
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

std::expected<int, std::string> run_browser_host(App& app, const std::string& address) {
  const std::string loopback = "127.0.0.1:";
  if (!address.starts_with(loopback))
    return std::unexpected("browser host: the address must be 127.0.0.1:PORT, not " + address);
  int port = -1;
  std::string_view port_text = std::string_view(address).substr(loopback.size());
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc() || end != port_text.data() + port_text.size() || port < 0 || port > 65535)
    return std::unexpected("browser host: invalid port in " + address);

  const HostOptions& options = app.context().config.host;
  const std::string key = options.browser_key.empty() ? app.context().channel_key : options.browser_key;
  if (!key_text_ok(key))
    return std::unexpected(
        std::string("browser host: the key may hold only letters, digits, '-', '_', '.', '~'"));

  app.set_dialogs(std::make_unique<ScriptedDialogs>(
      options.dialog_script.empty() ? std::nullopt : std::optional<std::string>(options.dialog_script)));

  auto streams = std::make_shared<EventStreams>();
  app.events().set_sink(
      [streams](const std::string& name, const Json& payload) { streams->publish(name, payload); });

  httplib::Server server;
  // httplib takes ownership of the queue it is handed. Event streams hold a thread each.
  server.new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(48).release(); };
  server.set_payload_max_length(std::size_t{1} << 30);
  server.set_read_timeout(300);
  server.set_write_timeout(300);

  const std::string script = injected_scripts(Transport::http, app.context().config.window.label, "",
                                              app.context().config.page_settings);
  std::string own_host;  // "127.0.0.1:PORT", known once bound

  auto host_ok = [&own_host](const httplib::Request& req) {
    return req.get_header_value("Host") == own_host;
  };
  auto origin_ok = [&own_host](const httplib::Request& req) {
    return !req.has_header("Origin") || req.get_header_value("Origin") == "http://" + own_host;
  };

  server.Post("/__tessaray/invoke", [&](const httplib::Request& req, httplib::Response& res) {
    if (!host_ok(req) || !origin_ok(req) ||
        !same_secret(req.get_header_value(std::string(key_header).c_str()), key))
      return refuse(res);
    auto call = Bridge::parse(req.body);
    Result result;
    if (!call) {
      result = fail(call.error());
    } else {
      auto answer = std::make_shared<std::promise<Result>>();
      auto future = answer->get_future();
      app.bridge().invoke(std::move(*call), [answer](Result r) { answer->set_value(std::move(r)); });
      result = future.get();
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(Bridge::encode(result), "application/json");
  });

  server.Get("/__tessaray/events", [&](const httplib::Request& req, httplib::Response& res) {
    if (!host_ok(req) || !origin_ok(req) || !same_secret(req.get_param_value("key"), key)) return refuse(res);
    auto subscriber = streams->add();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [streams, subscriber](std::size_t, httplib::DataSink& sink) {
          std::unique_lock lock(subscriber->mutex);
          if (!subscriber->connected) {
            subscriber->connected = true;
            std::string hello = "retry: 1000\n: connected\n\n";
            return sink.write(hello.data(), hello.size());
          }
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
        [streams, subscriber](bool) { streams->remove(subscriber); });
  });

  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    if (!host_ok(req)) return refuse(res);
    auto served = serve_asset(*app.context().assets, req.path);
    if (!served) {
      res.status = 404;
      return;
    }
    bool html = served->content_type.starts_with("text/html");
    if (html) {
      served->body = with_injected_script(std::move(served->body), script);
      res.set_header("Cache-Control", "no-store");
    }
    res.set_content(std::move(served->body), served->content_type.c_str());
  });

  int bound =
      port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return std::unexpected("browser host: cannot listen on " + address);
  own_host = "127.0.0.1:" + std::to_string(bound);

  std::thread listener([&server] { server.listen_after_bind(); });

  auto started = app.run_start_hook();
  if (!started) {
    streams->stop();
    server.stop();
    listener.join();
    return std::unexpected(started.error());
  }

  std::printf("Tessaray page: http://%s/#key=%s\n", own_host.c_str(), key.c_str());
  std::fflush(stdout);

  std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE),
                                                                g_main_loop_unref);
  auto quit = [](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGINT, quit, loop.get());
  g_unix_signal_add(SIGTERM, quit, loop.get());
  g_main_loop_run(loop.get());

  spdlog::info("browser host: stopping");
  app.events().set_sink({});
  streams->stop();
  server.stop();
  listener.join();
  return 0;
}

}  // namespace tessaray::platform
