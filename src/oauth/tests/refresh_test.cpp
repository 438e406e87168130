// Token refresh against a scripted token endpoint.
#include <gtest/gtest.h>

#include "oauth.hpp"
#include "scripted_provider.hpp"

namespace tessaray::oauth {
namespace {

using testing::FakeStore;
using testing::ScriptedProvider;

// Runs the whole refresh path once: the stored token goes out as a form, and the answer comes back
// both to the caller and to the store. The null browser leaves open_browser unset, since a refresh
// never opens a page.
TEST(Refresh, SendsTheStoredTokenAndStoresTheRotatedOne) {
  ScriptedProvider provider;
  provider.answer_with(200, R"({"access_token":"at-2","refresh_token":"rt-2","expires_in":600})");
  FakeStore store;
  // Each special character in this token exercises the form encoding: the space becomes "+", "/"
  // becomes %2F, "+" becomes %2B and "=" becomes %3D, which gives the rt+1%2F%2B%3D expected
  // below.
  store.stored_refresh = std::optional<std::string>("rt 1/+=");

  auto result = refresh_access_token(testing::make_deps(provider, store, nullptr));
  ASSERT_TRUE(result) << result.error();
  const auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].content_type, "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].body,
            "grant_type=refresh_token&refresh_token=rt+1%2F%2B%3D&client_id=tessarayTest0001");
  EXPECT_EQ(result->access_token, "at-2");
  EXPECT_EQ(result->refresh_token, "rt-2");
  ASSERT_EQ(store.saved.size(), 1u);
  EXPECT_EQ(store.saved[0].refresh_token, "rt-2");
  // The expiry is worked out once and shared, so the caller and the store must hold the identical
  // string.
  EXPECT_EQ(store.saved[0].access_token_expires_at, result->access_token_expires_at);
  // The moment itself depends on the clock, so only the UTC offset is pinned: it is written as
  // +00:00, not as Z.
  EXPECT_TRUE(result->access_token_expires_at.ends_with("+00:00"));
}

// A provider may leave refresh_token out when it does not rotate it. The old token must then be
// returned and saved again with the new access token, or the next refresh would have nothing to
// send.
TEST(Refresh, KeepsTheStoredRefreshTokenWhenNoneIsAnswered) {
  ScriptedProvider provider;
  provider.answer_with(200, R"({"access_token":"at-2","expires_in":600})");
  FakeStore store;
  store.stored_refresh = std::optional<std::string>("rt-1");

  auto result = refresh_access_token(testing::make_deps(provider, store, nullptr));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->refresh_token, "rt-1");
  ASSERT_EQ(store.saved.size(), 1u);
  EXPECT_EQ(store.saved[0].access_token, "at-2");
  EXPECT_EQ(store.saved[0].refresh_token, "rt-1");
}

TEST(Refresh, NeedsAStoredRefreshTokenAndPassesReadErrorsOn) {
  ScriptedProvider provider;
  FakeStore store;
  // A value holding an empty optional means the read worked but found no token; the unexpected
  // value set further down means the read itself failed.
  store.stored_refresh = std::optional<std::string>{};
  auto missing = refresh_access_token(testing::make_deps(provider, store, nullptr));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "no refresh token in credentials");

  store.stored_refresh = std::unexpected(std::string("parse credentials TOML: bad value"));
  auto unreadable = refresh_access_token(testing::make_deps(provider, store, nullptr));
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error(), "parse credentials TOML: bad value");
  // Both calls used this provider, so one check proves that neither of them reached the network.
  EXPECT_TRUE(provider.requests().empty());
}

// Every failure leaves the store untouched.
TEST(Refresh, FailuresCarryStatusAndBodyAndStoreNothing) {
  // Rows marked exact compare the whole message. The others compare only the prefix, because the
  // parser's own detail follows it. The 401 row has no body, so its message ends right after the
  // colon and space.
  const struct {
    int status;
    const char* body;
    const char* error;
    bool exact;
  } cases[] = {
      {400, R"({"error":"invalid_grant","error_description":"expired"})",
       R"(refresh failed (400 Bad Request): {"error":"invalid_grant","error_description":"expired"})", true},
      {401, "", "refresh failed (401 Unauthorized): ", true},
      {200, R"({"access_token":"at-2"})", "parse refresh response: ", false},
      {200, R"({"access_token":"at-2","expires_in":-1})", "parse refresh response: ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ScriptedProvider provider;
    provider.answer_with(c.status, c.body);
    FakeStore store;
    store.stored_refresh = std::optional<std::string>("rt-1");
    auto result = refresh_access_token(testing::make_deps(provider, store, nullptr));
    ASSERT_FALSE(result);
    if (c.exact) {
      EXPECT_EQ(result.error(), c.error);
    } else {
      EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    }
    EXPECT_TRUE(store.saved.empty());
  }
}

// The token endpoint is reached over TLS with the server's certificate checked: a provider whose
// certificate nobody vouches for never receives the refresh token.
TEST(Refresh, RefusesAProviderWithAnUntrustedCertificate) {
  // The certificate names the right address and is within its dates, so the missing trust is what
  // makes the handshake fail. The good answer scripted below would let the refresh succeed if the
  // certificate were accepted.
  ScriptedProvider provider(ScriptedProvider::Transport::kHttpsSelfSigned);
  provider.answer_with(200, R"({"access_token":"at-2","expires_in":600})");
  FakeStore store;
  store.stored_refresh = std::optional<std::string>("rt-1");

  auto result = refresh_access_token(testing::make_deps(provider, store, nullptr));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "refresh token request failed: server certificate verification failed (" +
                                provider.base_url() + "/oauth/token)");
  EXPECT_TRUE(provider.requests().empty());
  EXPECT_TRUE(store.saved.empty());
}

TEST(Refresh, ReportsAnUnreachableProvider) {
  std::string dead_provider;
  {
    // Borrows a real port and gives it up: the destructor stops the server at the end of this
    // block, leaving an address where connecting fails.
    ScriptedProvider gone;
    dead_provider = gone.base_url();
  }
  ScriptedProvider provider;
  FakeStore store;
  store.stored_refresh = std::optional<std::string>("rt-1");
  // The live provider is here only because make_deps needs one; its address is replaced before the
  // call.
  Deps deps = testing::make_deps(provider, store, nullptr);
  deps.provider_base_url = dead_provider;
  auto result = refresh_access_token(deps);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("refresh token request failed: ")) << result.error();
  EXPECT_TRUE(store.saved.empty());
}

}  // namespace
}  // namespace tessaray::oauth
