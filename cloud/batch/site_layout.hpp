// A whole site laid out with one parameter set, the way a run computes it: each plot with the
// engine, the plots numbered across the plant, string sizing in every plot (for the weather's
// temperatures when there is weather), and the energy step over the weather. What the
// command-line layouts share.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/energy/energy_step.hpp"
#include "cloud/weather/weather_csv.hpp"

namespace tessaray::cloud::batch {

struct SiteLayout {
  nlohmann::json document = nlohmann::json::array();  // the layout result document, laid-out plots only
  std::vector<std::size_t> laid_out;                  // the plot index of each result
  std::optional<energy::EnergyStepOutput> energy;     // with weather, unless the step failed
  std::string energy_error;                           // why there is no energy result despite weather
};

// Told as each plot ends: its index, its result or the engine's reason, and the seconds it took.
struct PlotDone {
  std::size_t index;
  const nlohmann::json* result;  // null when the plot could not be laid out
  const std::string* reason;     // set when it could not
  double seconds;
};

struct SiteLayoutOptions {
  const weather::Series* weather = nullptr;  // none: no energy, default design temperatures
  std::function<bool()> should_stop;         // polled by the engine; throws layout::Cancelled
  std::function<void(const PlotDone&)> on_plot;
  bool quarter_hours = true;  // the energy step's 15-minute CSV
};

// `params` are checked layout parameters; `boundaries` the site's plots. A site none of whose
// plots could be laid out answers an empty document.
SiteLayout lay_out_site(const nlohmann::json& boundaries, const nlohmann::json& params,
                        const SiteLayoutOptions& options = {});

}  // namespace tessaray::cloud::batch
