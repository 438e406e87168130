// Installing a package over the program's executable, so that a failure at any step leaves the
// working program in place:
//   1. the package is unpacked into a new file beside the executable (same folder, so the final
//      rename is atomic), with the executable's permissions;
//   2. the new file must start: run with `--version`, it has to exit with status 0 in time and
//      report the version it was offered as, which must be newer than the running one (the
//      manifest that names the version is not signed; the signed program is what counts);
//   3. the current executable is kept as "NAME.previous" (a hard link, else a copy);
//   4. the new file is renamed over the executable.
// A restart then runs the new program from the same path.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/updater/version.hpp"

namespace tessaray::platform::updater {

struct InstallOptions {
  std::chrono::milliseconds start_limit{15000};  // for the `--version` run
};

// The versions an install is checked against: the one the update was offered as and the one
// running now.
struct ExpectedVersion {
  Version offered, running;
};

// The cause of a failure ("the new version does not start: exit status 127", ...).
std::expected<void, std::string> install_package(const std::filesystem::path& package,
                                                 const std::filesystem::path& executable,
                                                 const ExpectedVersion& expected,
                                                 const InstallOptions& options = {});

// The version in a `--version` answer ("Tessaray 0.3.5": its last word).
std::expected<Version, std::string> reported_version(std::string_view answer);

// Runs `program --version` and answers its first line of output, or why it did not start.
std::expected<std::string, std::string> self_check(const std::filesystem::path& program,
                                                   std::chrono::milliseconds limit);

}  // namespace tessaray::platform::updater
