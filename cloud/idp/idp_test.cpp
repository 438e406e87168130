#include <gtest/gtest.h>

#include "cloud/common/text.hpp"
#include "cloud/common/time.hpp"
#include "cloud/idp/grants.hpp"
#include "cloud/idp/jwt.hpp"
#include "cloud/server/test_cloud.hpp"

using namespace tessaray::cloud;
using nlohmann::json;
using testkit::TestCloud;

namespace {

// RFC 7636, Appendix B.
const std::string verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const std::string challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
const std::string redirect = "http://127.0.0.1:53283";
const std::string password = "correct horse battery";

std::map<std::string, std::string> query_of(const std::string& location) {
  const auto q = location.find('?');
  return q == std::string::npos ? std::map<std::string, std::string>{}
                                : common::parse_form(location.substr(q + 1));
}

std::string form(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs)
    out += (out.empty() ? "" : "&") + common::url_encode(k) + "=" + common::url_encode(v);
  return out;
}

}  // namespace

class SignIn : public ::testing::Test {
 protected:
  static inline std::unique_ptr<TestCloud> env;
  static void SetUpTestSuite() {
    env =
        std::make_unique<TestCloud>([](server::Config& c) { c.token_lifetime = std::chrono::seconds(120); });
    env->add_user("grace@example.com", "Grace Hopper", password);
  }
  static void TearDownTestSuite() { env.reset(); }

  std::string client_id() { return env->app().config().oauth_client_id; }

  std::vector<std::pair<std::string, std::string>> authorization(const std::string& redirect_uri = redirect) {
    return {{"response_type", "code"},
            {"client_id", client_id()},
            {"redirect_uri", redirect_uri},
            {"scope", "profile email offline_access"},
            {"state", "st-123"},
            {"code_challenge", challenge},
            {"code_challenge_method", "S256"}};
  }

  // Posts the sign-in form; answers the redirect address, or "" when the page came back.
  std::string sign_in(const std::string& email, const std::string& pw,
                      std::vector<std::pair<std::string, std::string>> params = {}) {
    if (params.empty()) params = authorization();
    params.emplace_back("action", "signin");
    params.emplace_back("email", email);
    params.emplace_back("password", pw);
    const auto r = env->client().Post("/oauth/authorize", form(params), "application/x-www-form-urlencoded");
    if (!r || r->status != 302) return "";
    return r->get_header_value("Location");
  }

  std::string code() {
    const auto location = sign_in("Grace@Example.com ", password);
    EXPECT_TRUE(location.starts_with(redirect + "?")) << location;
    auto q = query_of(location);
    EXPECT_EQ(q["state"], "st-123");
    return q["code"];
  }

  httplib::Result token(const std::vector<std::pair<std::string, std::string>>& pairs) {
    return env->client().Post("/oauth/token", form(pairs), "application/x-www-form-urlencoded");
  }
  httplib::Result exchange(const std::string& c, const std::string& v = verifier,
                           const std::string& r = redirect) {
    return token({{"grant_type", "authorization_code"},
                  {"code", c},
                  {"redirect_uri", r},
                  {"client_id", client_id()},
                  {"code_verifier", v}});
  }
  httplib::Result refresh(const std::string& rt) {
    return token({{"grant_type", "refresh_token"}, {"refresh_token", rt}, {"client_id", client_id()}});
  }
  static std::string oauth_error(const httplib::Result& r) { return json::parse(r->body).value("error", ""); }
};

TEST_F(SignIn, ThePageHasTheFieldsAndTheCodeBuysTokensOnce) {
  std::string query;
  for (const auto& [k, v] : authorization())
    query += (query.empty() ? "?" : "&") + k + "=" + common::url_encode(v);
  const auto pageResult = env->client().Get("/oauth/authorize" + query);
  ASSERT_TRUE(pageResult);
  EXPECT_EQ(pageResult->status, 200);
  for (const char* text : {">Email<", ">Password<", ">Sign in<", ">Sign up<", "screen=signup"})
    EXPECT_NE(pageResult->body.find(text), std::string::npos) << text;

  const auto c = code();
  const auto r = exchange(c);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  const auto body = json::parse(r->body);
  EXPECT_EQ(body["token_type"], "Bearer");
  EXPECT_EQ(body["expires_in"], 120);
  ASSERT_TRUE(body["refresh_token"].is_string());
  const auto who = env->app().tokens().verify(body["access_token"].get<std::string>(), common::unix_now());
  ASSERT_TRUE(who);
  EXPECT_EQ(who->name, "Grace Hopper");
  EXPECT_EQ(who->email, "grace@example.com");
  EXPECT_FALSE(who->user_id.empty());
  EXPECT_EQ(env->client().Get("/v2/projects", TestCloud::bearer(body["access_token"]))->status, 200);

  // The same code again is refused, and what it produced is revoked.
  const auto again = exchange(c);
  EXPECT_EQ(again->status, 400);
  EXPECT_EQ(oauth_error(again), "invalid_grant");
  EXPECT_EQ(oauth_error(refresh(body["refresh_token"])), "invalid_grant");
}

TEST_F(SignIn, AWrongVerifierOrRedirectUsesTheCodeUp) {
  const auto c1 = code();
  const auto wrong = exchange(c1, std::string(43, 'A'));
  EXPECT_EQ(wrong->status, 400);
  EXPECT_EQ(oauth_error(wrong), "invalid_grant");
  EXPECT_EQ(oauth_error(exchange(c1)), "invalid_grant") << "a code has one try";

  const auto c2 = code();
  EXPECT_EQ(oauth_error(exchange(c2, verifier, "http://127.0.0.1:53284")), "invalid_grant");
}

TEST_F(SignIn, ForeignRedirectAddressesAreNeverRedirectedTo) {
  for (const std::string& uri :
       {"http://localhost:53283", "http://127.0.0.1:53283/", "http://127.0.0.1:53283/cb",
        "https://127.0.0.1:53283", "http://127.0.0.1", "http://127.0.0.1:0", "http://127.0.0.1:99999",
        "http://evil.example:53283", "http://127.0.0.1:53283@evil"}) {
    SCOPED_TRACE(uri);
    std::string query;
    for (const auto& [k, v] : authorization(uri))
      query += (query.empty() ? "?" : "&") + k + "=" + common::url_encode(v);
    const auto r = env->client().Get("/oauth/authorize" + query);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_FALSE(r->has_header("Location"));
    EXPECT_EQ(sign_in("grace@example.com", password, authorization(uri)), "");
  }
}

TEST_F(SignIn, BadRequestsGoBackToTheClientWithAnError) {
  struct Case {
    const char* what;
    std::string name, value, error;
  };
  for (const auto& k :
       std::vector<Case>{{"no challenge", "code_challenge", "", "invalid_request"},
                         {"plain method", "code_challenge_method", "plain", "invalid_request"},
                         {"implicit flow", "response_type", "token", "unsupported_response_type"},
                         {"unknown scope", "scope", "profile admin", "invalid_scope"}}) {
    SCOPED_TRACE(k.what);
    auto params = authorization();
    for (auto& [n, v] : params)
      if (n == k.name) v = k.value;
    std::string query;
    for (const auto& [n, v] : params)
      if (!v.empty()) query += (query.empty() ? "?" : "&") + n + "=" + common::url_encode(v);
    const auto r = env->client().Get("/oauth/authorize" + query);
    ASSERT_EQ(r->status, 302);
    auto q = query_of(r->get_header_value("Location"));
    EXPECT_EQ(q["error"], k.error);
    EXPECT_EQ(q["state"], "st-123");
    EXPECT_FALSE(q.contains("code"));
  }
  auto cancel = authorization();
  cancel.emplace_back("action", "cancel");
  const auto r = env->client().Post("/oauth/authorize", form(cancel), "application/x-www-form-urlencoded");
  EXPECT_EQ(query_of(r->get_header_value("Location"))["error"], "access_denied");
}

TEST_F(SignIn, WrongCredentialsShowThePageAgain) {
  EXPECT_EQ(sign_in("grace@example.com", "not her password"), "");
  EXPECT_EQ(sign_in("nobody@example.com", password), "");
  auto params = authorization();
  params.emplace_back("action", "signin");
  params.emplace_back("email", "grace@example.com");
  params.emplace_back("password", "nope");
  const auto r = env->client().Post("/oauth/authorize", form(params), "application/x-www-form-urlencoded");
  EXPECT_NE(r->body.find("Incorrect email or password."), std::string::npos);
}

TEST_F(SignIn, SignUpCreatesTheAccountAndSignsIn) {
  auto params = authorization();
  params.emplace_back("action", "signup");
  params.emplace_back("name", "Alan <Turing>");
  params.emplace_back("email", "alan@example.com");
  params.emplace_back("password", "enigma machine");
  const auto r = env->client().Post("/oauth/authorize", form(params), "application/x-www-form-urlencoded");
  ASSERT_EQ(r->status, 302);
  const auto tokens = json::parse(exchange(query_of(r->get_header_value("Location"))["code"])->body);
  EXPECT_EQ(env->app().tokens().verify(tokens["access_token"].get<std::string>(), common::unix_now())->name,
            "Alan <Turing>");

  // The same address again shows the form with the reason, escaped.
  const auto dup = env->client().Post("/oauth/authorize", form(params), "application/x-www-form-urlencoded");
  EXPECT_EQ(dup->status, 200);
  EXPECT_NE(dup->body.find("already exists"), std::string::npos);
  EXPECT_NE(dup->body.find("Alan &lt;Turing&gt;"), std::string::npos);
  EXPECT_EQ(dup->body.find("Alan <Turing>"), std::string::npos);
}

TEST_F(SignIn, SignUpRefusesControlCharactersAndBrokenText) {
  // A database cannot hold U+0000 in a text: such a form must come back with its reason, not fail.
  struct Case {
    std::string name, email, reason;
  };
  const Case cases[] = {
      {std::string("Ada\0 Lovelace", 13), "ada@example.com", "Enter your name without control characters."},
      {"Ada\tLovelace", "ada@example.com", "Enter your name without control characters."},
      {"Ada Lovelace", std::string("ada\0@example.com", 16), "Enter a valid email address."},
      {"Ada Lovelace", "ada\x01@example.com", "Enter a valid email address."},
      {"Ada Lovelace", "ad\xff@example.com", "Enter a valid email address."},
  };
  for (const auto& c : cases) {
    auto params = authorization();
    params.emplace_back("action", "signup");
    params.emplace_back("name", c.name);
    params.emplace_back("email", c.email);
    params.emplace_back("password", "analytical engine");
    const auto r = env->client().Post("/oauth/authorize", form(params), "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << c.reason;
    EXPECT_NE(r->body.find(c.reason), std::string::npos) << c.reason;
  }
  // Signing in with such an address is just a wrong address.
  EXPECT_EQ(sign_in(std::string("grace\0@example.com", 18), password), "");
}

TEST_F(SignIn, RefreshTokensRotateAndAReusedOneRevokesTheFamily) {
  const auto first = json::parse(exchange(code())->body);
  const auto r1 = refresh(first["refresh_token"]);
  ASSERT_EQ(r1->status, 200) << r1->body;
  const auto second = json::parse(r1->body);
  EXPECT_NE(second["refresh_token"], first["refresh_token"]);
  EXPECT_TRUE(env->app().tokens().verify(second["access_token"].get<std::string>(), common::unix_now()));

  const auto reuse = refresh(first["refresh_token"]);
  EXPECT_EQ(reuse->status, 400);
  EXPECT_EQ(oauth_error(reuse), "invalid_grant");
  EXPECT_EQ(oauth_error(refresh(second["refresh_token"])), "invalid_grant") << "the whole family is revoked";

  // Another sign-in is not affected.
  const auto other = json::parse(exchange(code())->body);
  EXPECT_EQ(refresh(other["refresh_token"])->status, 200);
}

TEST_F(SignIn, TheTokenEndpointAnswersRfc6749Errors) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> form;
    int status;
    std::string error;
  };
  const std::vector<Case> cases{
      {"unknown client",
       {{"grant_type", "refresh_token"}, {"refresh_token", "x"}, {"client_id", "someoneElse0001"}},
       401,
       "invalid_client"},
      {"no grant type", {{"client_id", client_id()}}, 400, "invalid_request"},
      {"password grant",
       {{"grant_type", "password"}, {"client_id", client_id()}},
       400,
       "unsupported_grant_type"},
      {"no verifier",
       {{"grant_type", "authorization_code"},
        {"code", "x"},
        {"redirect_uri", redirect},
        {"client_id", client_id()}},
       400,
       "invalid_request"},
      {"unknown refresh token",
       {{"grant_type", "refresh_token"}, {"refresh_token", "nope"}, {"client_id", client_id()}},
       400,
       "invalid_grant"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto r = token(k.form);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, k.status);
    EXPECT_EQ(oauth_error(r), k.error);
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
  }
  const auto json_body =
      env->client().Post("/oauth/token", R"({"grant_type":"refresh_token"})", "application/json");
  EXPECT_EQ(json_body->status, 400);
}

TEST_F(SignIn, CodesExpireAfterSixtySeconds) {
  idp::Grants grants(env->app().db(), std::chrono::seconds(60), std::chrono::seconds(3600));
  const auto user = env->add_user("clock@example.com");
  const auto now = common::unix_now();
  const auto late = grants.issue_code(user.user_id, client_id(), redirect, challenge, "profile", now);
  EXPECT_FALSE(grants.redeem_code(late, client_id(), redirect, verifier, now + 60));
  const auto timely = grants.issue_code(user.user_id, client_id(), redirect, challenge, "profile", now);
  EXPECT_TRUE(grants.redeem_code(timely, client_id(), redirect, verifier, now + 59));
}

TEST(Jwt, TamperedOrUnsignedTokensAreRefused) {
  const crypto::Bytes key(32, 1);
  const auto token = idp::sign_jwt({{"sub", "u1"}}, key);
  EXPECT_TRUE(idp::verify_jwt(token, key));
  EXPECT_FALSE(idp::verify_jwt(token, crypto::Bytes(32, 2)));
  auto changed = token;
  changed[token.find('.') + 2] ^= 1;
  EXPECT_FALSE(idp::verify_jwt(changed, key));
  EXPECT_FALSE(idp::verify_jwt(token.substr(0, token.rfind('.') + 1), key));
  EXPECT_FALSE(idp::verify_jwt("a.b", key));
}
