// The share page's section with the run's loss chain: each step's annual energy as a bar, with the
// part lost (or gained) beside it.
#pragma once

#include <string>
#include <vector>

#include "cloud/exports/loss_diagram.hpp"

namespace tessaray::cloud::share {

// Empty when there are no steps (a run without an energy result).
std::string loss_diagram_html(const std::vector<exports::LossStep>& steps);

}  // namespace tessaray::cloud::share
