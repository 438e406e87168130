#pragma once
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace tessaray::cloud::common {

// A variable of the test environment: the process's own, else the one named in TESSARAY_TEST_ENV
// ("NAME=VALUE|NAME=VALUE"). CTest gives each discovered GoogleTest case its ENVIRONMENT through
// the discovery script, which keeps only the first entry of a list, so the test variants that
// need several variables (a database and an object store) pass them all in that one.
inline std::optional<std::string> test_env(std::string_view name) {
  if (const char* own = std::getenv(std::string(name).c_str()); own && *own) return std::string(own);
  const char* all = std::getenv("TESSARAY_TEST_ENV");
  if (!all) return std::nullopt;
  std::string_view rest(all);
  while (!rest.empty()) {
    const auto bar = rest.find('|');
    const auto pair = rest.substr(0, bar);
    if (const auto eq = pair.find('='); eq != std::string_view::npos && pair.substr(0, eq) == name)
      return std::string(pair.substr(eq + 1));
    if (bar == std::string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
  return std::nullopt;
}

}  // namespace tessaray::cloud::common
