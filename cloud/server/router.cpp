#include "cloud/server/router.hpp"

#include <spdlog/spdlog.h>
#include <strings.h>

#include "cloud/common/time.hpp"

namespace tessaray::cloud::server {

std::string ApiRequest::param(std::size_t n) const {
  return n < http.matches.size() ? std::string(http.matches[n]) : std::string{};
}

nlohmann::json ApiRequest::json_object() const {
  auto body = nlohmann::json::parse(http.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) throw validation_error("Request body must be a JSON object");
  return body;
}

void write_json(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
}

void write_error(httplib::Response& res, const ApiError& e) {
  if (e.status() == 401) res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
  write_json(res, e.status(), e.envelope());
}

namespace {

idp::Principal authenticate(const httplib::Request& req, const idp::AccessTokens& tokens) {
  const auto header = req.get_header_value("Authorization");
  constexpr std::string_view scheme = "Bearer ";
  if (header.size() <= scheme.size() || strncasecmp(header.c_str(), scheme.data(), scheme.size()) != 0)
    throw unauthorized("Missing bearer token");
  auto who = tokens.verify(std::string_view(header).substr(scheme.size()), common::unix_now());
  if (!who) throw unauthorized("Invalid or expired access token");
  return *who;
}

}  // namespace

http::Handler Router::wrap(ApiHandler h) {
  return [this, h = std::move(h)](const httplib::Request& req, httplib::Response& res) {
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
      spdlog::error("{} {} failed: {}", req.method, req.path, e.what());
      write_error(res, internal_error());
    }
  };
}

void Router::get(const std::string& p, ApiHandler h) { http_.Get(p, wrap(std::move(h))); }
void Router::post(const std::string& p, ApiHandler h) { http_.Post(p, wrap(std::move(h))); }
void Router::put(const std::string& p, ApiHandler h) { http_.Put(p, wrap(std::move(h))); }
void Router::patch(const std::string& p, ApiHandler h) { http_.Patch(p, wrap(std::move(h))); }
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
