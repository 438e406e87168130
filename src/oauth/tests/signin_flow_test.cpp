// The sign-in end to end against a scripted token endpoint and a scripted browser.
#include "signin_flow.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "callback.hpp"
#include "expiry.hpp"
#include "pkce.hpp"
#include "scripted_provider.hpp"

namespace tessaray::oauth {
namespace {

using testing::FakeBrowser;
using testing::FakeStore;
using testing::HeldPort;
using testing::ScriptedProvider;

// The 3600 seconds here are the hour that the expiry check in the first test adds to the clock.
constexpr const char* kGoodTokens =
    R"({"access_token":"at-1","refresh_token":"rt-1","expires_in":3600,"token_type":"Bearer"})";

// The pages the listener serves, as the production code renders them.
const std::string kSuccessPage = page_for(CallbackCode{}).body;
const std::string kNotTheCallbackPage = page_for(NotTheCallback{}).body;

// Every sign-in of a test gets its own free port, so suites can run side by side.
SigninOptions one_free_port() {
  // The minute is only a ceiling: the scripted redirect normally ends the wait long before it.
  return {.ports = {testing::free_port()}, .wait_limit = std::chrono::seconds(60)};
}

// Follows one sign-in through every party and pins the exact bytes: the address opened, the token
// request, the pages the browser got and the tokens stored. Values that are random per run (state,
// challenge, verifier) are first checked for shape, then put into the expected strings.
TEST(SigninFlow, SignsInAndStoresTokensWithExactRequests) {
  ScriptedProvider provider;
  provider.answer_with(200, kGoodTokens);
  // A site-icon request first: the 404 page, and the wait goes on to the real redirect, whose
  // code needs decoding and re-encoding.
  FakeBrowser browser({"/favicon.ico", "/?code=c+1%2F%3D%C3%A9&state={state}"});
  FakeStore store;
  const SigninOptions options = one_free_port();
  const std::string port = std::to_string(options.ports.front());

  // The clock is read on both sides of the call, so the expiry can be bounded without knowing the
  // exact moment of the exchange.
  const auto before = std::chrono::system_clock::now();
  auto result = start_signin_flow(testing::make_deps(provider, store, &browser), options);
  const auto after = std::chrono::system_clock::now();
  ASSERT_TRUE(result) << result.error();

  // The authorization address, with the sign-in's own state and challenge.
  const std::string state = browser.state();
  // 22 characters of the URL-safe Base64 alphabet are what 16 bytes take without padding, as 128
  // bits / 6 rounds up to 22.
  EXPECT_TRUE(std::regex_match(state, std::regex("[A-Za-z0-9_-]{22}"))) << state;
  // A smatch points into the string it searched, so that string must be a named variable that
  // lives as long as the match is read.
  std::smatch challenge;
  const std::string url = browser.opened_url();
  ASSERT_TRUE(std::regex_search(url, challenge, std::regex("code_challenge=([A-Za-z0-9_-]{43})&")));
  // Spaces in the scope are written as %20 in this address, while the form body of the token
  // request writes a space as "+".
  EXPECT_EQ(url, provider.base_url() +
                     "/oauth/authorize?response_type=code&client_id=tessarayTest0001"
                     "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                     port + "&scope=profile%20email%20offline_access&state=" + state +
                     "&code_challenge=" + challenge[1].str() + "&code_challenge_method=S256");

  // The token request, whose verifier must match the challenge.
  const auto requests = provider.requests();
  // The site-icon request must not set off an exchange, so exactly one token request is expected
  // for the two browser requests.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].content_type, "application/x-www-form-urlencoded");
  std::smatch verifier;
  ASSERT_TRUE(
      std::regex_search(requests[0].body, verifier, std::regex("&code_verifier=([A-Za-z0-9_-]{43})$")));
  // Ties the two requests together: hashing the verifier sent to the token endpoint must give the
  // challenge sent earlier in the address. A verifier made afresh for the exchange would fail
  // here.
  EXPECT_EQ(s256_challenge(verifier[1].str()), challenge[1].str());
  // The code travels decoded inside the program: "c+1%2F%3D%C3%A9" from the redirect is "c 1/=é",
  // and encoding it again gives the same text. Skipping the decoding would send %252F instead of
  // %2F.
  EXPECT_EQ(requests[0].body,
            "grant_type=authorization_code&code=c+1%2F%3D%C3%A9"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                port + "&client_id=tessarayTest0001&code_verifier=" + verifier[1].str());

  // The browser's pages.
  const auto hits = browser.hits();
  // hits() waits for the browser's thread first, so both answers have arrived, in the order of the
  // targets.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].status, 404);
  EXPECT_EQ(hits[0].content_type, "text/html; charset=utf-8");
  EXPECT_EQ(hits[0].body, kNotTheCallbackPage);
  EXPECT_EQ(hits[1].status, 200);
  EXPECT_EQ(hits[1].content_type, "text/html; charset=utf-8");
  EXPECT_EQ(hits[1].body, kSuccessPage);

  // What was stored is what was answered; the expiry lies an hour after the exchange.
  ASSERT_EQ(store.saved.size(), 1u);
  EXPECT_EQ(store.saved[0].access_token, "at-1");
  EXPECT_EQ(store.saved[0].refresh_token, "rt-1");
  EXPECT_EQ(store.saved[0].access_token_expires_at, result->access_token_expires_at);
  EXPECT_EQ(result->access_token, "at-1");
  EXPECT_EQ(result->refresh_token, "rt-1");
  const auto& expiry = result->access_token_expires_at;
  // The fraction may be absent or have three, six or nine digits, so its length varies from run to
  // run; the comparisons below cut it off.
  ASSERT_TRUE(std::regex_match(
      expiry, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")))
      << expiry;
  // Formats the given moment plus 3600 seconds, rounded down to the whole second.
  const auto in_an_hour = [](std::chrono::system_clock::time_point t) {
    return format_rfc3339_utc(std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count() + 3600,
                              0);
  };
  // Compare at whole seconds: floor(before) + 1 h <= expiry < floor(after) + 1 h + 1 s.
  EXPECT_GE(expiry.substr(0, 19), in_an_hour(before).substr(0, 19));
  // The first 19 characters are the date and time down to the second. Their fields have fixed
  // widths and run from year to second, so comparing them as text orders them by time.
  EXPECT_LE(expiry.substr(0, 19), in_an_hour(after).substr(0, 19));

  // Once the flow has returned, its listener must be gone, or a second sign-in could not use the
  // same port.
  EXPECT_TRUE(testing::can_listen(options.ports.front()));
}

TEST(SigninFlow, SkipsBusyPortsAndRedirectsToTheFirstFreeOne) {
  ScriptedProvider provider;
  provider.answer_with(200, kGoodTokens);
  FakeBrowser browser({"/?code=abc&state={state}"});
  FakeStore store;
  // These stay bound for the whole test and offer to share their ports. A listener that accepted
  // sharing would bind busy1 and fail the check on the redirect address.
  HeldPort busy1, busy2;
  // Asked for while both held ports are taken, so the kernel cannot hand out one of them.
  const std::uint16_t free = testing::free_port();

  auto result = start_signin_flow(
      testing::make_deps(provider, store, &browser),
      {.ports = {busy1.port(), busy2.port(), free}, .wait_limit = std::chrono::seconds(60)});
  ASSERT_TRUE(result) << result.error();
  const std::string url = browser.opened_url();
  // The closing "&" keeps a longer number from matching: port 4321 would otherwise also be found
  // in 43210.
  EXPECT_NE(url.find("&redirect_uri=http%3A%2F%2F127.0.0.1%3A" + std::to_string(free) + "&"),
            std::string::npos)
      << url;
}

TEST(SigninFlow, FailsWithTheLastPortsErrorWhenNoPortIsFree) {
  ScriptedProvider provider;
  // No targets are needed, as the flow has to fail before it opens the browser.
  FakeBrowser browser({});
  FakeStore store;
  HeldPort busy1, busy2;

  auto result =
      start_signin_flow(testing::make_deps(provider, store, &browser),
                        {.ports = {busy1.port(), busy2.port()}, .wait_limit = std::chrono::seconds(5)});
  ASSERT_FALSE(result);
  // The range names the first and last ports of the list, and the detail comes from the last one
  // tried. For ports 4001 and 4002 the message reads "range 4001-4002: port 4002: " and then the
  // system's error text and number.
  EXPECT_EQ(result.error(), "could not bind any loopback port in range " + std::to_string(busy1.port()) +
                                "-" + std::to_string(busy2.port()) + ": port " +
                                std::to_string(busy2.port()) + ": " + std::strerror(EADDRINUSE) +
                                " (os error " + std::to_string(EADDRINUSE) + ")");
  EXPECT_TRUE(browser.opened_url().empty());
}

// Redirects the listener refuses: 400 with the error as plain text, the sign-in fails with the
// same text, no token request is made and nothing is stored.
TEST(SigninFlow, RefusedRedirectsEndTheSignInWithTheirError) {
  // The first row sends its wrong state as it stands. The second shows that an error parameter
  // wins over a code that is also there, and the third that a matching state alone is not enough.
  const struct {
    const char* target;
    const char* error;
  } cases[] = {
      {"/?code=abc&state=wrong", "OAuth state mismatch — possible CSRF or stale callback"},
      {"/?error=access_denied&code=abc&state={state}", "OAuth error: access_denied"},
      {"/?state={state}", "missing authorization code in callback"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    ScriptedProvider provider;
    provider.answer_with(200, kGoodTokens);
    // The site icon goes first, so the refusal is hits[1]: an unrelated request must not end the
    // wait, while a bad redirect must.
    FakeBrowser browser({"/favicon.ico", c.target});
    FakeStore store;
    const SigninOptions options = one_free_port();

    auto result = start_signin_flow(testing::make_deps(provider, store, &browser), options);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    const auto hits = browser.hits();
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[1].status, 400);
    EXPECT_EQ(hits[1].content_type, "text/plain; charset=UTF-8");
    EXPECT_EQ(hits[1].body, c.error);
    EXPECT_TRUE(provider.requests().empty());
    EXPECT_TRUE(store.saved.empty());
    EXPECT_TRUE(testing::can_listen(options.ports.front()));
  }
}

TEST(SigninFlow, GivesUpWhenNoRedirectArrivesAndReleasesThePort) {
  ScriptedProvider provider;
  // This request is answered but is not the callback, so it must not count as the end of the wait.
  FakeBrowser browser({"/favicon.ico"});  // the user never finishes signing in
  FakeStore store;
  SigninOptions options = one_free_port();
  // Shortened because this test has to sit through the whole limit.
  options.wait_limit = std::chrono::milliseconds(300);

  auto result = start_signin_flow(testing::make_deps(provider, store, &browser), options);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            "timed out waiting for the OAuth callback — sign-in window closed without completing");
  EXPECT_TRUE(testing::can_listen(options.ports.front()));
  EXPECT_TRUE(store.saved.empty());
}

TEST(SigninFlow, ReportsABrowserThatCannotBeOpenedAndReleasesThePort) {
  ScriptedProvider provider;
  FakeStore store;
  Deps deps = testing::make_deps(provider, store, nullptr);
  // Replaces the opener that make_deps left unset for a null browser. The redirect address needs a
  // bound port, so the listener already exists when this fails and has to be released on this path
  // too.
  deps.open_browser = [](const std::string&) -> std::expected<void, std::string> {
    return std::unexpected("xdg-open: no handler for https");
  };
  const SigninOptions options = one_free_port();

  auto result = start_signin_flow(deps, options);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "open browser: xdg-open: no handler for https");
  EXPECT_TRUE(testing::can_listen(options.ports.front()));
}

// Failures after the browser was sent the success page: only the caller hears of them, and
// nothing is stored.
TEST(SigninFlow, TokenExchangeFailuresAreReportedAndStoreNothing) {
  // The last row parses well, since the parser treats refresh_token as optional. The sign-in
  // itself insists on it: unlike a refresh, it has no stored token to fall back on.
  const struct {
    int status;
    const char* body;
    const char* error_prefix;
    bool exact;
  } cases[] = {
      {401, "", "token exchange failed (401 Unauthorized): ", true},
      {400, R"({"error":"invalid_grant"})",
       R"(token exchange failed (400 Bad Request): {"error":"invalid_grant"})", true},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":-5})", "parse token response: ", false},
      {200, R"({"access_token":"a","refresh_token":"r","expires_in":3600.5})",
       "parse token response: ", false},
      {200, R"({"refresh_token":"r","expires_in":3600})", "parse token response: ", false},
      {200, R"({"access_token":"a","expires_in":3600})",
       "Clerk did not return a refresh_token — offline_access scope missing?", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ScriptedProvider provider;
    provider.answer_with(c.status, c.body);
    FakeBrowser browser({"/?code=abc&state={state}"});
    FakeStore store;

    auto result = start_signin_flow(testing::make_deps(provider, store, &browser), one_free_port());
    ASSERT_FALSE(result);
    if (c.exact) {
      EXPECT_EQ(result.error(), c.error_prefix);
    } else {
      EXPECT_TRUE(result.error().starts_with(c.error_prefix)) << result.error();
      // The parser's reason must follow the prefix, so a message that is only the prefix fails.
      EXPECT_GT(result.error().size(), std::strlen(c.error_prefix));
    }
    EXPECT_TRUE(store.saved.empty());
    const auto hits = browser.hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].status, 200);
  }
}

TEST(SigninFlow, PassesStoreAndTransportErrorsOn) {
  {
    ScriptedProvider provider;
    provider.answer_with(200, kGoodTokens);
    FakeBrowser browser({"/?code=abc&state={state}"});
    FakeStore store;
    // The store's message has to reach the caller unchanged, with no prefix.
    store.save_error = "write credentials file: Permission denied (os error 13)";
    auto result = start_signin_flow(testing::make_deps(provider, store, &browser), one_free_port());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "write credentials file: Permission denied (os error 13)");
  }
  {
    std::string dead_provider;
    {
      ScriptedProvider gone;
      // The server is gone when this block ends, so the exchange finds nobody at the address.
      dead_provider = gone.base_url();
    }
    ScriptedProvider provider;
    FakeBrowser browser({"/?code=abc&state={state}"});
    FakeStore store;
    Deps deps = testing::make_deps(provider, store, &browser);
    deps.provider_base_url = dead_provider;
    auto result = start_signin_flow(deps, one_free_port());
    ASSERT_FALSE(result);
    // This prefix marks a request that got no answer; an answer with an error status reads "token
    // exchange failed (" instead.
    EXPECT_TRUE(result.error().starts_with("token exchange request failed: ")) << result.error();
  }
}

}  // namespace
}  // namespace tessaray::oauth
