// Moving the cloud's addresses to another cloud named at start: what moves, what is refused.
#include "lib/cloud_addresses.hpp"

#include <gtest/gtest.h>

using tessaray::lib::CloudAddresses;
using tessaray::lib::with_cloud_at;

namespace {

// The loopback entries accept any port, while the https entry names one exact host.
const std::vector<std::string> allow_list = {"http://127.0.0.1:*", "http://localhost:*",
                                             "https://api.example.com"};

// All four addresses share one origin, so moving the cloud has to move every one of them.
const CloudAddresses local = {"http://127.0.0.1:8787", "http://127.0.0.1:8787", "http://127.0.0.1:8787",
                              "http://127.0.0.1:8787/releases/latest.json"};

}  // namespace

TEST(CloudAddresses, ALoopbackCloudTakesTheApiTheIdentityProviderAndWhatWasOnTheBuiltCloud) {
  // A single trailing slash is accepted and dropped; otherwise the update endpoint would come out
  // with "//releases".
  for (const char* given : {"http://127.0.0.1:40123", "http://127.0.0.1:40123/"}) {
    auto moved = with_cloud_at(local, given, allow_list);
    ASSERT_TRUE(moved) << given << ": " << moved.error();
    EXPECT_EQ(moved->api_base_url, "http://127.0.0.1:40123");
    EXPECT_EQ(moved->idp_base_url, "http://127.0.0.1:40123");
    EXPECT_EQ(moved->public_site_url, "http://127.0.0.1:40123");
    EXPECT_EQ(moved->update_endpoint, "http://127.0.0.1:40123/releases/latest.json");
  }
}

TEST(CloudAddresses, AddressesElsewhereStayWhereTheBuildPutThem) {
  // The built API on another port of the same host: prefix matches only whole addresses.
  CloudAddresses built = {"http://127.0.0.1:878", "http://127.0.0.1:878", "https://share.example.com",
                          "http://127.0.0.1:8787/releases/latest.json"};
  // The new base is on the allow-list, so the move succeeds and only the choice of addresses is
  // under test.
  auto moved = with_cloud_at(built, "https://api.example.com", allow_list);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->api_base_url, "https://api.example.com");
  EXPECT_EQ(moved->idp_base_url, "https://api.example.com");
  EXPECT_EQ(moved->public_site_url, "https://share.example.com");
  EXPECT_EQ(moved->update_endpoint, "http://127.0.0.1:8787/releases/latest.json");
}

TEST(CloudAddresses, RefusesAddressesThatAreNotAPlainBaseOfAnAllowedCloud) {
  const struct {
    const char* given;
    const char* why;
  } cases[] = {
      {"http://example.com:8787", "another computer"},
      {"http://192.168.1.2:8787", "another computer"},
      {"http://127.0.0.1.example.com:8787", "another computer"},
      {"https://evil.example.net", "allow-list"},
      {"http://127.0.0.2:8787", "allow-list"},
      {"ftp://127.0.0.1:8787", "not an absolute http or https address"},
      {"127.0.0.1:8787", "not an absolute http or https address"},
      {"http://user@127.0.0.1:8787", "not an absolute http or https address"},
      {"http://127.0.0.1:8787/v2", "has a path"},
      {"http://127.0.0.1:8787//", "has a path"},
      {"http://127.0.0.1:8787?x=1", "query or fragment"},
      {"http://127.0.0.1:99999", "not an absolute http or https address"},
  };
  for (const auto& c : cases) {
    auto moved = with_cloud_at(local, c.given, allow_list);
    ASSERT_FALSE(moved) << c.given;
    // The message must quote the address as given, and the next check ties it to the expected
    // reason, so a refusal on other grounds fails the test.
    EXPECT_NE(moved.error().find(c.given), std::string::npos) << moved.error();
    EXPECT_NE(moved.error().find(c.why), std::string::npos) << c.given << ": " << moved.error();
  }
}
