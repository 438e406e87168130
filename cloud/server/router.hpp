#pragma once
#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "cloud/idp/access_tokens.hpp"
#include "cloud/server/api_error.hpp"
#include "cloud/server/http/routes.hpp"

namespace tessaray::cloud::server {

// One authenticated API request: the HTTP request, the caller and the parts of the path that
// the route's pattern captured.
struct ApiRequest {
  const http::Request& http;
  idp::Principal user;

  // The n-th captured path segment (1-based), percent-decoded by the HTTP layer.
  std::string param(std::size_t n) const;
  // The body as a JSON object; anything else is a VALIDATION_ERROR.
  nlohmann::json json_object() const;
};

// What a handler answers: `data` in the success envelope with `status`, or no body at all (204).
struct Reply {
  int status = 200;
  nlohmann::json data;
  bool no_content = false;

  static Reply ok(nlohmann::json data) { return {200, std::move(data), false}; }
  static Reply created(nlohmann::json data) { return {201, std::move(data), false}; }
  static Reply empty() { return {204, nullptr, true}; }
};

using ApiHandler = std::function<Reply(const ApiRequest&)>;

// Registers the routes of the cloud API (bearer token required, JSON envelopes) on the HTTP
// server, and gives modules the server's routing table for routes of their own (sign-in pages,
// object store). Patterns are path patterns (http::PathPattern); groups become parameters. A
// route takes bodies up to `max_body` bytes (GET none); a larger one is refused 413 before the
// handler runs.
class Router {
 public:
  Router(http::Routes& http, const idp::AccessTokens& tokens) : http_(http), tokens_(tokens) {}

  void get(const std::string& pattern, ApiHandler h);
  void post(const std::string& pattern, ApiHandler h, std::size_t max_body = http::default_body_limit);
  void put(const std::string& pattern, ApiHandler h, std::size_t max_body = http::default_body_limit);
  void patch(const std::string& pattern, ApiHandler h, std::size_t max_body = http::default_body_limit);
  void del(const std::string& pattern, ApiHandler h);

  http::Routes& http() { return http_; }

  // Answers every other path under /v2/: 401 without a valid token, else NOT_FOUND. Called
  // once, after all modules have added their routes.
  void finish();

 private:
  http::Handler wrap(ApiHandler h);
  http::Routes& http_;
  const idp::AccessTokens& tokens_;
};

// The caller of an API request, from its bearer token; throws ApiError 401 without a valid one.
idp::Principal authenticate(const httplib::Request& req, const idp::AccessTokens& tokens);

void write_json(httplib::Response& res, int status, const nlohmann::json& body);
void write_error(httplib::Response& res, const ApiError& e);

}  // namespace tessaray::cloud::server
