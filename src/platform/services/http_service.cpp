// The HTTP client of the page: one request per call, checked against the allow-list, bodies as
// base64, cancellable by request id. Redirects are answered to the page, not followed, so every
// address the client connects to has passed the allow-list.
//
// A request is registered under its id on the UI thread when it arrives, before it waits for a
// worker, and `http.cancel` runs on the same thread: a cancel always finds its request, whether it
// still waits in the queue (it is then never sent) or is under way (its connection is stopped).
#include <httplib.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/args.hpp"
#include "platform/services/services.hpp"

namespace tessaray::platform {

namespace {

struct Pending {
  std::mutex mutex;
  httplib::Client* client = nullptr;  // valid while the request runs
  bool cancelled = false;
};

class Requests {
 public:
  // nullptr when a request with this id is still pending.
  std::shared_ptr<Pending> start(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = pending_.try_emplace(id, std::make_shared<Pending>());
    return inserted ? it->second : nullptr;
  }
  void finish(const std::string& id) {
    std::lock_guard lock(mutex_);
    pending_.erase(id);
  }
  void cancel(const std::string& id) {
    std::shared_ptr<Pending> p;
    {
      std::lock_guard lock(mutex_);
      auto it = pending_.find(id);
      if (it == pending_.end()) return;
      p = it->second;
    }
    std::lock_guard lock(p->mutex);
    p->cancelled = true;
    if (p->client) p->client->stop();
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Pending>> pending_;
};

std::expected<std::string, std::string> request_id(const Args& args) {
  const Json& id = args.raw("requestId");
  if (id.is_string() && !id.get<std::string>().empty()) return id.get<std::string>();
  if (id.is_number_integer()) return id.dump();
  return fail(args.error("requestId", "expected a text or a whole number"));
}

bool header_text_ok(const std::string& s, bool name) {
  if (name && s.empty()) return false;
  for (unsigned char c : s) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
    if (name && (c <= 0x20 || c == ':' || c >= 0x7f)) return false;
  }
  return true;
}

// The status line's reason phrase as the page may show it: tab, space and visible ASCII only
// (anything else, such as bytes that are not UTF-8, gives none), without surrounding blanks.
std::string reason_phrase(const std::string& reason) {
  bool plain =
      std::ranges::all_of(reason, [](unsigned char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); });
  if (!plain) return "";
  auto first = reason.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return reason.substr(first, reason.find_last_not_of(" \t") - first + 1);
}

bool method_ok(const std::string& m) {
  return !m.empty() && m.size() <= 16 && std::ranges::all_of(m, [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Runs on a worker; `pending` was registered when the call arrived.
Result fetch(const Json& json, const HttpAllowList& allow_list, Pending& pending) {
  {
    std::lock_guard lock(pending.mutex);
    if (pending.cancelled) return fail("request cancelled");
  }
  Args args("http.fetch", json);
  auto method = args.text("method");
  auto url_text = args.text("url");
  auto body64 = args.optional_text("bodyBase64");
  if (auto e = first_error(method, url_text, body64)) return fail(*e);
  if (!method_ok(*method)) return fail(args.error("method", "expected an upper-case HTTP method"));
  auto url = parse_url(*url_text);
  if (!url) return fail(args.error("url", "expected an absolute http or https address"));
  if (!allow_list.allows(*url)) return fail("http request: address not allowed: " + *url_text);

  httplib::Request req;
  req.method = *method;
  req.path = url->target;
  const Json& headers = args.raw("headers");
  if (!headers.is_null() && !headers.is_array())
    return fail(args.error("headers", "expected a list of [name, value]"));
  for (const Json& h : headers.is_array() ? headers : Json::array()) {
    if (!h.is_array() || h.size() != 2 || !h[0].is_string() || !h[1].is_string())
      return fail(args.error("headers", "expected a list of [name, value]"));
    auto name = h[0].get<std::string>(), value = h[1].get<std::string>();
    if (!header_text_ok(name, true) || !header_text_ok(value, false))
      return fail(args.error("headers", "invalid header " + name));
    std::string lower_name = name;
    std::ranges::transform(lower_name, lower_name.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
    if (lower_name == "host" || lower_name == "content-length")
      continue;  // set by the client from the address and the body
    req.headers.emplace(name, value);
  }
  if (*body64) {
    auto body = from_base64(**body64);
    if (!body) return fail(args.error("bodyBase64", body.error()));
    req.body = std::move(*body);
    if (!req.has_header("Content-Type")) req.headers.emplace("Content-Type", "application/octet-stream");
  }

  httplib::Client client(url->scheme + "://" + url->host + ":" + std::to_string(url->port));
  client.set_connection_timeout(30);
  client.set_read_timeout(300);
  client.set_write_timeout(300);
  client.set_follow_location(false);
  client.set_keep_alive(false);
  if (url->scheme == "https") client.enable_server_certificate_verification(true);
  {
    std::lock_guard lock(pending.mutex);
    if (pending.cancelled) return fail("request cancelled");
    pending.client = &client;
  }
  httplib::Response res;
  httplib::Error error = httplib::Error::Success;
  bool sent = client.send(req, res, error);
  {
    std::lock_guard lock(pending.mutex);
    pending.client = nullptr;
    if (pending.cancelled) return fail("request cancelled");
  }
  if (!sent) return fail("http request " + *url_text + ": " + httplib::to_string(error));

  Json out_headers = Json::array();
  for (const auto& [name, value] : res.headers) out_headers.push_back({name, value});
  return Json{{"status", res.status},
              {"status_text", reason_phrase(res.reason)},
              {"headers", std::move(out_headers)},
              {"body_base64", to_base64(res.body)}};
}

}  // namespace

void register_http_service(Bridge& bridge, const HttpAllowList& allow_list, Executor& workers) {
  static Requests requests;  // lives as long as the process: workers may still hold requests at exit
  bridge.add_async("http.fetch", [&allow_list, &workers](const Json& json, Reply reply) {
    auto id = request_id(Args("http.fetch", json));
    if (!id) return reply(fail(id.error()));
    auto pending = requests.start(*id);
    if (!pending) return reply(fail("http request: request id already in use: " + *id));
    workers.post([&allow_list, json, id = *id, pending, reply] {
      Result result = fail("no answer");
      try {
        result = fetch(json, allow_list, *pending);
      } catch (const std::exception& e) {
        result = fail(std::string("http.fetch: ") + e.what());
      }
      requests.finish(id);  // before the answer, so the page may use the id again at once
      reply(std::move(result));
    });
  });
  bridge.add("http.cancel", RunOn::ui, [](const Json& json) -> Result {
    Args args("http.cancel", json);
    auto id = request_id(args);
    if (!id) return fail(id.error());
    requests.cancel(*id);
    return Json(nullptr);
  });
}

}  // namespace tessaray::platform
