// The environment as the program reads it at start-up: each variable lands in its field, and an
// empty variable counts as unset.
#include "lib/environment.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "lib/credentials.hpp"

using namespace tessaray;

namespace {

// The lambda keeps its own copy of the map, so the pointers it hands out do not point into the
// temporary map the tests pass in. An absent name gives nullptr, as getenv does.
platform::EnvLookup lookup_in(const std::map<std::string, std::string>& vars) {
  return [vars](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

}  // namespace

TEST(Environment, EachVariableFillsItsField) {
  struct Case {
    const char* name;
    // A pointer to member lets one table serve both checks: the field that must be filled and the
    // fields that must stay empty.
    std::string lib::Environment::*field;
  };
  const Case cases[] = {
      {"TESSARAY_CLOUD_URL", &lib::Environment::cloud_url},
      {"TESSARAY_UPDATE_ENDPOINT", &lib::Environment::update_endpoint},
      {"TESSARAY_UPDATE_PUBKEY", &lib::Environment::update_public_key},
      {"TESSARAY_LOG", &lib::Environment::log_filter},
      {"TESSARAY_LOG_STYLE", &lib::Environment::log_style},
      {"BROWSER", &lib::Environment::browser},
      {"XDG_CONFIG_HOME", &lib::Environment::config_home},
      {"HOME", &lib::Environment::home},
  };
  for (const auto& c : cases) {
    // One variable is set per pass, so a value landing in a second field shows up below as well as
    // one landing in the wrong field.
    const auto env = lib::read_environment(lookup_in({{c.name, "value of " + std::string(c.name)}}));
    EXPECT_EQ(env.*c.field, "value of " + std::string(c.name)) << c.name;
    // No other field takes it.
    for (const auto& other : cases) {
      if (other.field != c.field) {
        EXPECT_EQ(env.*other.field, "") << c.name << " in " << other.name;
      }
    }
    EXPECT_EQ(env.host.browser_address, "") << c.name;
  }

  // These fields sit in the nested host struct, which a pointer to a string member of Environment
  // cannot name, so they are checked outside the table.
  const auto hosted = lib::read_environment(lookup_in({{"TESSARAY_BROWSER_HOST", "127.0.0.1:0"},
                                                       {"TESSARAY_BROWSER_HOST_KEY", "test-key"},
                                                       {"TESSARAY_DIALOG_SCRIPT", "/tmp/answers.json"}}));
  EXPECT_EQ(hosted.host.browser_address, "127.0.0.1:0");
  EXPECT_EQ(hosted.host.browser_key, "test-key");
  EXPECT_EQ(hosted.host.dialog_script, "/tmp/answers.json");
  EXPECT_EQ(hosted.cloud_url, "");
}

TEST(Environment, EmptyIsUnset) {
  // Here the lookup finds both names and returns pointers to empty strings, not nullptr.
  const auto env = lib::read_environment(lookup_in({{"TESSARAY_BROWSER_HOST", ""}, {"TESSARAY_LOG", ""}}));
  EXPECT_TRUE(env.host.browser_address.empty());
  EXPECT_TRUE(env.log_filter.empty());
}

TEST(Environment, UserConfigDirPrefersAnAbsoluteXdgConfigHome) {
  EXPECT_EQ(lib::user_config_dir("/x/config", "/home/u"), std::filesystem::path("/x/config"));
  // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules say.
  EXPECT_EQ(lib::user_config_dir("relative", "/home/u"), std::filesystem::path("/home/u/.config"));
  EXPECT_EQ(lib::user_config_dir("", "/home/u"), std::filesystem::path("/home/u/.config"));
  // A relative HOME yields no folder at all; it is not joined with ".config".
  EXPECT_EQ(lib::user_config_dir("", "not/absolute"), std::nullopt);
  // Without HOME the password database names the home folder.
  const auto fallback = lib::user_config_dir("", "");
  // The result depends on the account running the test, so an absent one passes too and only the
  // last path component is compared.
  if (fallback) {
    EXPECT_EQ(fallback->filename(), ".config");
  }
}
