// The identity provider's endpoints: the authorization page (sign-in and sign-up) and the
// token endpoint, for the one registered public client with PKCE (S256) and loopback redirects.
#include <spdlog/spdlog.h>

#include <regex>
#include <set>
#include <sstream>

#include "cloud/common/text.hpp"
#include "cloud/common/time.hpp"
#include "cloud/idp/grants.hpp"
#include "cloud/idp/pages.hpp"
#include "cloud/idp/users.hpp"
#include "cloud/server/module.hpp"

namespace tessaray::cloud::idp {
namespace {

using server::Context;

constexpr std::chrono::seconds code_lifetime{60};
const std::set<std::string> known_scopes = {"openid", "profile", "email", "offline_access"};
// The parameters an authorization request carries from page to page.
const std::vector<std::string> oauth_names = {
    "response_type", "client_id",      "redirect_uri",         "scope",
    "state",         "code_challenge", "code_challenge_method"};

// http://127.0.0.1:PORT, nothing before or after.
bool is_loopback_redirect(const std::string& uri) {
  static const std::regex form(R"(http://127\.0\.0\.1:([1-9][0-9]{0,4}))");
  std::smatch m;
  return std::regex_match(uri, m, form) && std::stoi(m[1]) <= 65535;
}

bool is_challenge(const std::string& c) {
  static const std::regex form(R"([A-Za-z0-9_-]{43})");
  return std::regex_match(c, form);
}

void page(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
  res.set_content(html, "text/html; charset=utf-8");
}

std::string with_query(const std::string& base,
                       const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out = base;
  char sep = base.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [k, v] : pairs) {
    out += sep + common::url_encode(k) + "=" + common::url_encode(v);
    sep = '&';
  }
  return out;
}

// An authorization request, checked. `fatal` is set when the client or the redirect address
// is wrong: then nothing may be sent to that address and the user sees an error page.
// `redirect_error` is set for the other faults, which go back to the client as RFC 6749 says.
struct Authorization {
  std::map<std::string, std::string> params;
  std::string fatal;
  std::string redirect_error;
  std::string redirect_description;
};

Authorization check_request(const std::multimap<std::string, std::string>& all,
                            const std::string& client_id) {
  Authorization a;
  for (const auto& name : oauth_names) {
    const auto n = all.count(name);
    if (n > 1) {
      if (name == "client_id" || name == "redirect_uri") {
        a.fatal = "The request repeats " + name + ".";
        return a;
      }
      a.redirect_error = "invalid_request";
      a.redirect_description = name + " is repeated";
    }
    if (n >= 1) a.params[name] = all.find(name)->second;
  }
  auto get = [&](const std::string& k) { return a.params.contains(k) ? a.params[k] : std::string{}; };
  if (get("client_id") != client_id) {
    a.fatal = "This application is not registered with the sign-in service.";
    return a;
  }
  if (!is_loopback_redirect(get("redirect_uri"))) {
    a.fatal = "The sign-in was started with a redirect address that is not allowed.";
    return a;
  }
  if (!a.redirect_error.empty()) return a;
  auto refuse = [&](const char* error, std::string why) {
    a.redirect_error = error;
    a.redirect_description = std::move(why);
    return a;
  };
  if (!a.params.contains("response_type")) return refuse("invalid_request", "response_type is required");
  if (get("response_type") != "code")
    return refuse("unsupported_response_type", "only response_type=code is supported");
  if (!a.params.contains("code_challenge")) return refuse("invalid_request", "code_challenge is required");
  if (get("code_challenge_method") != "S256")
    return refuse("invalid_request", "code_challenge_method must be S256");
  if (!is_challenge(get("code_challenge"))) return refuse("invalid_request", "code_challenge is malformed");
  if (!a.params.contains("scope") || get("scope").empty()) a.params["scope"] = "profile email offline_access";
  std::istringstream scopes(get("scope"));
  for (std::string s; scopes >> s;)
    if (!known_scopes.contains(s)) return refuse("invalid_scope", "unknown scope " + s);
  return a;
}

void redirect_back(httplib::Response& res, const Authorization& a,
                   std::vector<std::pair<std::string, std::string>> pairs) {
  if (auto it = a.params.find("state"); it != a.params.end()) pairs.emplace_back("state", it->second);
  res.status = 302;
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Location", with_query(a.params.at("redirect_uri"), pairs));
}

std::string screen_href(const Authorization& a, const std::string& screen) {
  std::vector<std::pair<std::string, std::string>> pairs(a.params.begin(), a.params.end());
  pairs.emplace_back("screen", screen);
  return with_query("/oauth/authorize", pairs);
}

class IdentityProvider final : public server::Module {
 public:
  std::vector<store::Migration> migrations() const override { return {}; }  // core tables, see Users

  void start(Context& ctx, server::Router& router) override {
    users_ = std::make_shared<Users>(ctx.db);
    grants_ = std::make_shared<Grants>(ctx.db, code_lifetime, ctx.config.refresh_token_lifetime);
    client_id_ = ctx.config.oauth_client_id;
    tokens_ = &ctx.tokens;
    auto& http = router.http();

    http.Get("/oauth/authorize", [this](const httplib::Request& req, httplib::Response& res) {
      auto a = check_request(req.params, client_id_);
      if (!a.fatal.empty()) return page(res, 400, error_page("Sign-in request refused", a.fatal));
      if (!a.redirect_error.empty())
        return redirect_back(res, a,
                             {{"error", a.redirect_error}, {"error_description", a.redirect_description}});
      if (req.get_param_value("screen") == "signup")
        return page(res, 200, sign_up_page(a.params, "", "", "", screen_href(a, "signin")));
      page(res, 200, sign_in_page(a.params, "", "", screen_href(a, "signup")));
    });

    http.Post("/oauth/authorize", [this](const httplib::Request& req, httplib::Response& res) {
      const auto form = common::parse_form(req.body);
      std::multimap<std::string, std::string> all;
      for (const auto& [k, v] : form) all.emplace(k, v);
      auto a = check_request(all, client_id_);
      if (!a.fatal.empty()) return page(res, 400, error_page("Sign-in request refused", a.fatal));
      if (!a.redirect_error.empty())
        return redirect_back(res, a,
                             {{"error", a.redirect_error}, {"error_description", a.redirect_description}});
      auto field = [&](const char* k) { return form.contains(k) ? form.at(k) : std::string{}; };
      const auto action = field("action");
      if (action == "cancel")
        return redirect_back(res, a,
                             {{"error", "access_denied"}, {"error_description", "the user cancelled"}});

      std::optional<Principal> who;
      if (action == "signup") {
        auto created = users_->add(field("email"), field("password"), field("name"));
        if (!created)
          return page(res, 200,
                      sign_up_page(a.params, field("name"), field("email"), created.error(),
                                   screen_href(a, "signin")));
        who = *created;
      } else {
        who = users_->authenticate(field("email"), field("password"));
        if (!who)
          return page(res, 200,
                      sign_in_page(a.params, field("email"), "Incorrect email or password.",
                                   screen_href(a, "signup")));
      }
      const auto code =
          grants_->issue_code(who->user_id, client_id_, a.params.at("redirect_uri"),
                              a.params.at("code_challenge"), a.params.at("scope"), common::unix_now());
      redirect_back(res, a, {{"code", code}});
    });

    http.Post("/oauth/token",
              [this](const httplib::Request& req, httplib::Response& res) { token(req, res); });
  }

 private:
  static void token_answer(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_header("Pragma", "no-cache");
    res.set_content(body.dump(), "application/json");
  }
  static void token_error(httplib::Response& res, const TokenError& e) {
    token_answer(res, e.status, {{"error", e.error}, {"error_description", e.description}});
  }

  void token(const httplib::Request& req, httplib::Response& res) {
    const auto type = req.get_header_value("Content-Type");
    if (!type.starts_with("application/x-www-form-urlencoded"))
      return token_error(res, {"invalid_request", "the body must be application/x-www-form-urlencoded", 400});
    const auto form = common::parse_form(req.body);
    auto field = [&](const char* k) { return form.contains(k) ? form.at(k) : std::string{}; };
    if (field("client_id") != client_id_) return token_error(res, {"invalid_client", "unknown client", 401});
    const auto grant_type = field("grant_type");
    const auto now = common::unix_now();

    std::expected<GrantHolder, TokenError> holder = std::unexpected(TokenError{});
    std::string refresh;
    if (grant_type == "authorization_code") {
      for (const char* k : {"code", "redirect_uri", "code_verifier"})
        if (field(k).empty())
          return token_error(res, {"invalid_request", std::string(k) + " is required", 400});
      holder =
          grants_->redeem_code(field("code"), client_id_, field("redirect_uri"), field("code_verifier"), now);
      if (holder && holder->scope.find("offline_access") != std::string::npos)
        refresh = grants_->issue_refresh(*holder, client_id_, now);
    } else if (grant_type == "refresh_token") {
      if (field("refresh_token").empty())
        return token_error(res, {"invalid_request", "refresh_token is required", 400});
      auto rotated = grants_->rotate_refresh(field("refresh_token"), client_id_, now);
      if (rotated) {
        holder = rotated->first;
        refresh = rotated->second;
      } else {
        holder = std::unexpected(rotated.error());
      }
    } else if (grant_type.empty()) {
      return token_error(res, {"invalid_request", "grant_type is required", 400});
    } else {
      return token_error(res, {"unsupported_grant_type", "unsupported grant_type " + grant_type, 400});
    }
    if (!holder) return token_error(res, holder.error());

    const auto user = users_->find(holder->user_id);
    if (!user) return token_error(res, {"invalid_grant", "the account no longer exists", 400});
    nlohmann::json body = {{"access_token", tokens_->issue(*user, holder->scope, now)},
                           {"token_type", "Bearer"},
                           {"expires_in", tokens_->lifetime().count()},
                           {"scope", holder->scope}};
    if (!refresh.empty()) body["refresh_token"] = refresh;
    token_answer(res, 200, body);
  }

  std::shared_ptr<Users> users_;
  std::shared_ptr<Grants> grants_;
  std::string client_id_;
  const AccessTokens* tokens_ = nullptr;
};

const server::RegisterModule registered("identity", server::order::identity,
                                        [] { return std::make_unique<IdentityProvider>(); });

}  // namespace
}  // namespace tessaray::cloud::idp
