// The layout engine: one plot of a parsed site and the run's layout parameters in, the plot's
// layout result out. A pure library: JSON in, JSON out; safe to call from several threads at once.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/layout/cancel.hpp"
#include "cloud/layout/params.hpp"
#include "cloud/layout/settings.hpp"

namespace tessaray::cloud::layout {

// Lays out one plot. `boundary` is the plot's boundary record (name, coords, obstacles,
// water_obstacles, line_obstructions in WGS 84); `params` the run's layout parameters. Answers the
// plot's layout result, or an error a user can act on. `cancelled` is polled inside the long loops;
// once it reads true the call throws `Cancelled`.
std::expected<nlohmann::json, std::string> compute_plot(const nlohmann::json& boundary,
                                                        const nlohmann::json& params,
                                                        const std::atomic<bool>& cancelled,
                                                        const EngineSettings& settings = {});

// The same with any stop condition (polled as above).
std::expected<nlohmann::json, std::string> compute_plot(const nlohmann::json& boundary,
                                                        const nlohmann::json& params,
                                                        std::function<bool()> should_stop,
                                                        const EngineSettings& settings = {});

}  // namespace tessaray::cloud::layout
