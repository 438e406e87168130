// `tessaray-cloud sweep`: lays a site out once per variant of a base parameter set (the product
// of the varied parameters), with the energy yield when weather is given, and writes a table of
// the variants' figures into a folder. Interrupted (Ctrl+C), it stops and writes the table of the
// variants finished so far.
#pragma once

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

namespace tessaray::cloud::sweep {

inline constexpr const char* sweep_usage =
    "tessaray-cloud sweep --kmz SITE.kmz --params BASE.json --vary NAME=FROM:TO:STEP|NAME=V1,V2,... "
    "[--vary ...] [--weather FILE.csv] [--threads N] --out DIR [--keep]";

// Runs the command with the arguments after "sweep"; progress and errors go to `err`, the paths
// of the files written to `out`. `cancel` stops it (SIGINT and SIGTERM raise it when the command
// runs in the executable). Answers the exit status: 0 when every variant was laid out, 1 when
// some could not be (or for input that cannot be swept), 2 for a wrong command line, 130 when
// stopped.
int run_sweep_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const std::atomic<bool>& cancel);

}  // namespace tessaray::cloud::sweep
