// tessaray: the desktop program. It reads no command-line arguments besides `--version` and
// `--automation` (a WebDriver's start, src/platform/BRIDGE.md); docs/environment.md lists the
// environment variables.
#include "lib/startup.hpp"

int main(int argc, char** argv) { return tessaray::lib::run(std::vector<std::string>(argv, argv + argc)); }
