#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tessaray::cloud::support {

// `tessaray-cloud support list|reply`: the staff side of the support desk, on a data directory
// whose server may be running (the database waits for the server's writes).
inline constexpr const char* support_usage =
    "tessaray-cloud support list [--data DIR] [--database URL] | support reply [--data DIR] [--database URL] "
    "--ticket ID --body TEXT [--name NAME]"
    " [--attach FILE]... [--resolve]";

// Runs the command with the arguments after "support"; answers the exit status (0 done, 1 refused
// or failed, 2 wrong command line).
int run_support_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tessaray::cloud::support
