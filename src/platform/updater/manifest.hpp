// The release manifest served at the update endpoint: the offered version with its notes and
// date, and per target the package's address and minisign signature (or one address and
// signature at the top level for every target).
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/updater/version.hpp"

namespace tessaray::platform::updater {

// The target this program is built for, as manifests key it.
inline constexpr std::string_view this_target = "linux-x86_64";

struct PackageRef {
  std::string url;
  std::string signature;  // base64 text of the signature file, or the file's text
};

struct Manifest {
  Version version;
  std::string version_text;  // as written in the manifest
  std::optional<std::string> notes, pub_date;
  std::map<std::string, PackageRef, std::less<>> platforms;
  std::optional<PackageRef> any_platform;  // top-level url and signature

  // The package for a target: its platform entry, else the top-level one.
  std::expected<PackageRef, std::string> package_for(std::string_view target) const;
};

// Errors name what is wrong ("read update manifest: version: missing").
std::expected<Manifest, std::string> parse_manifest(std::string_view body);

}  // namespace tessaray::platform::updater
