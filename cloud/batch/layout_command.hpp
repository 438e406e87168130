// `tessaray-cloud layout`: lays out a site file with a parameter file, without a server, and
// writes the layout result document and the exports into a folder. How engineers batch many
// sites and parameter sets.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tessaray::cloud::batch {

inline constexpr const char* layout_usage =
    "tessaray-cloud layout --kmz SITE.kmz --params PARAMS.json [--weather FILE.csv] [--module FILE.PAN] "
    "[--inverter FILE.OND] --out DIR";

// Runs the command with the arguments after "layout"; progress and errors go to `err`, the
// paths of the files written to `out`. Answers the exit status: 0 when a layout was written,
// 1 for input that cannot be laid out, 2 for a wrong command line.
int run_layout(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tessaray::cloud::batch
