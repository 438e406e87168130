// Start-up of the program on the platform, in its fixed order.
#pragma once

#include <string>
#include <vector>

namespace tessaray::lib {

// Runs the program; returns the process exit status. Fatal errors are written to standard error.
int run(std::vector<std::string> argv);

}  // namespace tessaray::lib
