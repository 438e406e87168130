#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tessaray::cloud::support {

// `tessaray-cloud support list|reply`: the staff side of the support desk, on a data directory
// whose server may be running (the database waits for the server's writes).
inline constexpr const char* support_usage =
    "tessaray-cloud support list [--data DIR] [--database URL] [OBJECTS] | support reply [--data DIR]"
    " [--database URL] [OBJECTS] --ticket ID --body TEXT [--name NAME] [--attach FILE]... [--resolve]"
    " (OBJECTS: --objects s3://BUCKET --s3-endpoint URL [--s3-region REGION] [--s3-credentials FILE])";

// Runs the command with the arguments after "support"; answers the exit status (0 done, 1 refused
// or failed, 2 wrong command line).
int run_support_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tessaray::cloud::support
