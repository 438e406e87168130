// Semantic versions ("1.2.3", "1.2.3-beta.2", "1.2.3+build.5"), ordered by precedence: build
// metadata is ignored, a pre-release comes before its release.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tessaray::platform::updater {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers
  std::string build;

  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
  std::string text() const;
};

// A leading "v" is accepted ("v1.2.3").
std::expected<Version, std::string> parse_version(std::string_view text);

}  // namespace tessaray::platform::updater
