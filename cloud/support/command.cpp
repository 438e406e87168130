// Registers `tessaray-cloud support` with the executable.
#include "cloud/server/command.hpp"

#include <iostream>

#include "cloud/support/staff_command.hpp"

namespace tessaray::cloud::support {
namespace {

const server::RegisterCommand registered("support", support_usage, [](const std::vector<std::string>& args) {
  return run_support_command(args, std::cout, std::cerr);
});

}  // namespace
}  // namespace tessaray::cloud::support
