// Automation mode is on only for a driver's start: the switch and a loopback inspector address.
#include "platform/automation.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tessaray::platform {
namespace {

struct Case {
  const char* what;
  std::vector<std::string> argv;
  // A name that is absent and a name with an empty value are different inputs here, though both
  // end in the same refusal.
  std::map<std::string, std::string> env;
  // Three outcomes: false is an ordinary start, true is automation mode, and an error is a start
  // that asked for automation and must not get it.
  std::expected<bool, std::string> expected;
};

std::expected<bool, std::string> refused(const char* cause) {
  return std::unexpected(std::string("--automation: refused: ") + cause);
}

TEST(AutomationMode, OnlyADriversStartWithTheSwitchTurnsItOn) {
  const std::string inspector = "WEBKIT_INSPECTOR_SERVER";
  // The switch has to be a whole argument after the program's name: neither a link containing it
  // nor argv[0] equal to it counts, and both give false rather than an error. Once the switch is
  // there, a bad or missing address is refused instead of being ignored. The browser host case has
  // a valid inspector address, so its refusal comes from the second variable alone.
  const std::vector<Case> cases = {
      {"a normal start", {"tessaray"}, {}, false},
      {"the driver's variable alone", {"tessaray"}, {{inspector, "127.0.0.1:4444"}}, false},
      {"another argument (a link handed over)",
       {"tessaray", "https://x/?--automation"},
       {{inspector, "127.0.0.1:1"}},
       false},
      {"the program's name alone", {"--automation"}, {{inspector, "127.0.0.1:1"}}, false},
      {"a driver's start", {"tessaray", "--automation"}, {{inspector, "127.0.0.1:40123"}}, true},
      {"the switch without a driver",
       {"tessaray", "--automation"},
       {},
       refused("the program was not started by a WebDriver (WEBKIT_INSPECTOR_SERVER is not set)")},
      {"an empty driver address",
       {"tessaray", "--automation"},
       {{inspector, ""}},
       refused("the program was not started by a WebDriver (WEBKIT_INSPECTOR_SERVER is not set)")},
      {"a driver address off this computer",
       {"tessaray", "--automation"},
       {{inspector, "0.0.0.0:4444"}},
       refused("WEBKIT_INSPECTOR_SERVER must be 127.0.0.1:PORT, not 0.0.0.0:4444")},
      {"a port that is no number",
       {"tessaray", "--automation"},
       {{inspector, "127.0.0.1:44x"}},
       refused("WEBKIT_INSPECTOR_SERVER must be 127.0.0.1:PORT, not 127.0.0.1:44x")},
      {"port zero",
       {"tessaray", "--automation"},
       {{inspector, "127.0.0.1:0"}},
       refused("WEBKIT_INSPECTOR_SERVER must be 127.0.0.1:PORT, not 127.0.0.1:0")},
      {"the browser host",
       {"tessaray", "--automation"},
       {{inspector, "127.0.0.1:4444"}, {"TESSARAY_BROWSER_HOST", "127.0.0.1:0"}},
       refused("only the window can be driven, and TESSARAY_BROWSER_HOST asks for the browser host")},
  };
  for (const Case& c : cases) {
    // Stands in for getenv, with a null pointer for an unset name, so the cases never touch the
    // real environment. The returned pointer belongs to c.env, which outlives the call.
    auto env = [&c](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    // Compares the error text as well as the value, so a refusal for the wrong reason fails too.
    EXPECT_EQ(automation_mode(c.argv, env), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tessaray::platform
