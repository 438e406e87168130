/*
 * Computes the plots one by one and then takes the steps that need them all: numbering, string
 * sizing and energy. Plots that fail are dropped from the document, and laid_out keeps the
 * original index of each one that remains, so the two arrays must grow together.
 */
#include "cloud/batch/site_layout.hpp"

#include <chrono>

#include "cloud/energy/design_temperatures.hpp"
#include "cloud/layout/engine.hpp"
#include "cloud/layout/plant_numbering.hpp"
#include "cloud/layout/string_sizing.hpp"

namespace tessaray::cloud::batch {

using nlohmann::json;

SiteLayout lay_out_site(const json& boundaries, const json& params, const SiteLayoutOptions& options) {
  SiteLayout out;
  // Calling an empty std::function throws, so the engine gets a callable that answers false when
  // the caller gave none.
  const std::function<bool()> never = [] { return false; };
  for (std::size_t i = 0; i < boundaries.size(); ++i) {
    const auto started = std::chrono::steady_clock::now();
    auto result =
        layout::compute_plot(boundaries[i], params, options.should_stop ? options.should_stop : never);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The callback comes before the move below, and its pointers lead into this local result, so
    // they are valid only during the call.
    if (options.on_plot)
      options.on_plot({i, result ? &*result : nullptr, result ? nullptr : &result.error(), seconds});
    if (!result) continue;
    out.document.push_back(std::move(*result));
    out.laid_out.push_back(i);
  }
  if (out.document.empty()) return out;
  layout::number_across_plant(out.document.get_ref<json::array_t&>());

  std::vector<energy::PlotInput> plots;
  // Points at elements of the document, so no plot may be added or removed from here on. Sizing
  // only sets a member inside each.
  for (std::size_t k = 0; k < out.document.size(); ++k)
    plots.push_back({static_cast<int>(out.laid_out[k]), &out.document[k], &boundaries[out.laid_out[k]]});

  // String sizing, in every plot's result: for the weather year's temperatures when one is given.
  layout::DesignTemperatures temperatures;
  if (options.weather)
    if (const auto t = energy::design_temperatures(*options.weather, plots, params))
      temperatures = {t->min_ambient_c, t->max_cell_c, true};
  for (json& plot : out.document)
    plot["string_sizing"] = layout::size_strings(layout::string_sizing_input(params, plot, temperatures));

  // The energy yield over the given weather, as a run computes it at its join.
  if (options.weather) {
    auto energy = energy::run_energy_step({&params, plots, options.weather, "manual", options.quarter_hours});
    if (energy)
      out.energy = std::move(*energy);
    else
      out.energy_error = energy.error();
  }
  return out;
}

}  // namespace tessaray::cloud::batch
