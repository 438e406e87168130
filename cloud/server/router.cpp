/*
 * Turns API handlers into HTTP handlers and holds the request and answer rules they share. A route
 * added with get(), post() and the like goes through wrap(), which checks the bearer token, calls
 * the handler and writes its Reply as JSON or as a bare 204. A handler refuses a request by
 * throwing ApiError, as json_object() does for a bad body, and wrap() writes the error answer. The
 * catch-all routes of finish() take the same path, so an unknown operation is reported only to a
 * caller with a valid token.
 */
#include "cloud/server/router.hpp"

#include <spdlog/spdlog.h>
#include <strings.h>

#include <optional>
#include <vector>

#include "cloud/common/time.hpp"

namespace tessaray::cloud::server {

std::string ApiRequest::param(std::size_t n) const {
  return n < http.captures.size() ? http.captures[n] : std::string{};
}

namespace {

// The path (JSON Pointer) of the first key or string of `doc` that holds U+0000, if any. The
// character would be stored whole by one database and cut off by the other (PostgreSQL ends
// text there), so no text with it is taken in. Walked without recursion: the nesting depth is
// the client's.
std::optional<std::string> text_with_nul(const nlohmann::json& doc) {
  std::vector<std::pair<const nlohmann::json*, std::string>> todo{{&doc, ""}};
  // Escapes a key for JSON Pointer: a/b~c becomes a~1b~0c. It goes character by character, so the
  // tilde of a new ~1 is not escaped again.
  const auto escaped = [](const std::string& key) {
    std::string out;
    for (const char c : key) out += c == '~' ? "~0" : c == '/' ? "~1" : std::string(1, c);
    return out;
  };
  while (!todo.empty()) {
    auto [v, path] = std::move(todo.back());
    todo.pop_back();
    if (v->is_string() && v->get_ref<const std::string&>().find('\0') != std::string::npos) return path;
    if (v->is_object())
      for (const auto& [key, item] : v->items()) {
        const auto at = path + "/" + escaped(key);
        if (key.find('\0') != std::string::npos) return at;
        todo.emplace_back(&item, at);
      }
    if (v->is_array())
      for (std::size_t i = 0; i < v->size(); ++i) todo.emplace_back(&(*v)[i], path + "/" + std::to_string(i));
  }
  return std::nullopt;
}

}  // namespace

nlohmann::json ApiRequest::json_object() const {
  // With exceptions off, malformed input comes back as a discarded value and gets the same answer
  // as JSON that is not an object.
  auto body = nlohmann::json::parse(http.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) throw validation_error("Request body must be a JSON object");
  if (const auto at = text_with_nul(body)) {
    const std::string message = "Text must not contain the character U+0000";
    // The body is an object, so a path found in it starts with a slash, which is dropped:
    // /user/name is reported as user/name.
    throw validation_error(message, {{"issues", {{{"path", at->substr(1)}, {"message", message}}}}});
  }
  return body;
}

void write_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  // Invalid UTF-8 is replaced instead of making dump() throw; write_error() depends on this, as
  // wrap() calls it from its catch blocks.
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void write_error(httplib::Response& res, const ApiError& e) {
  if (e.status() == 401) res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
  write_json(res, e.status(), e.envelope());
}

idp::Principal authenticate(const httplib::Request& req, const idp::AccessTokens& tokens) {
  const auto header = req.get_header_value("Authorization");
  constexpr std::string_view scheme = "Bearer ";
  // The scheme matches in any letter case. A header of 7 characters or fewer has no room for a
  // token after it.
  if (header.size() <= scheme.size() || strncasecmp(header.c_str(), scheme.data(), scheme.size()) != 0)
    throw unauthorized("Missing bearer token");
  auto who = tokens.verify(std::string_view(header).substr(scheme.size()), common::unix_now());
  if (!who) throw unauthorized("Invalid or expired access token");
  return *who;
}

http::Handler Router::wrap(ApiHandler h) {
  // The handler keeps a pointer to this Router, which must outlive the routes it adds.
  return [this, h = std::move(h)](const http::Request& req, httplib::Response& res) {
    try {
      const ApiRequest api{req, authenticate(req, tokens_)};
      const Reply reply = h(api);
      if (reply.no_content) {
        res.status = 204;
        return;
      }
      write_json(res, reply.status, {{"success", true}, {"data", reply.data}});
    } catch (const ApiError& e) {
      write_error(res, e);
    } catch (const std::exception& e) {
      // The cause goes to the log only; the client gets the general internal error.
      spdlog::error("{} {} failed: {}", req.method, req.path, e.what());
      write_error(res, internal_error());
    }
  };
}

void Router::get(const std::string& p, ApiHandler h) { http_.Get(p, wrap(std::move(h))); }
void Router::post(const std::string& p, ApiHandler h, std::size_t max_body) {
  http_.Post(p, wrap(std::move(h)), max_body);
}
void Router::put(const std::string& p, ApiHandler h, std::size_t max_body) {
  http_.Put(p, wrap(std::move(h)), max_body);
}
void Router::patch(const std::string& p, ApiHandler h, std::size_t max_body) {
  http_.Patch(p, wrap(std::move(h)), max_body);
}
void Router::del(const std::string& p, ApiHandler h) { http_.Delete(p, wrap(std::move(h))); }

void Router::finish() {
  const std::string any = "/v2/.*";
  auto missing = [](const ApiRequest& r) -> Reply {
    throw not_found("No such operation: " + r.http.method + " " + r.http.path);
  };
  get(any, missing);
  post(any, missing);
  put(any, missing);
  patch(any, missing);
  del(any, missing);
}

}  // namespace tessaray::cloud::server
