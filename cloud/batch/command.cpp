// Registers `tessaray-cloud layout` with the executable.
#include "cloud/server/command.hpp"

#include <iostream>

#include "cloud/batch/layout_command.hpp"

namespace tessaray::cloud::batch {
namespace {

const server::RegisterCommand registered("layout", layout_usage, [](const std::vector<std::string>& args) {
  return run_layout(args, std::cout, std::cerr);
});

}  // namespace
}  // namespace tessaray::cloud::batch
