// Release versions are semantic versions; the newest release is the one of highest precedence
// (a pre-release comes before its release, build metadata does not count).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaray::cloud::releases {

// True for "MAJOR.MINOR.PATCH[-PRE][+BUILD]" with no leading zeros in numbers.
bool is_release_version(std::string_view text);
// <0, 0, >0 as a orders before, with or after b; both must be release versions.
int compare_versions(std::string_view a, std::string_view b);

}  // namespace tessaray::cloud::releases
