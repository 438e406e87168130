/*
 * Runs the layout of one plot from the raw boundary and parameters to the result document. The
 * steps share one Plant and build on each other: tables are packed, split into blocks and thinned
 * by the ICRs before inverters, cables and arresters are added. Input that can't be laid out comes
 * back as an error string, and exceptions from the steps are turned into such strings too. Only a
 * cancellation leaves as an exception.
 */
#include "cloud/layout/engine.hpp"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

#include "cloud/geo/geos.hpp"
#include "cloud/geo/utm.hpp"
#include "cloud/layout/arresters.hpp"
#include "cloud/layout/blocks.hpp"
#include "cloud/layout/cables.hpp"
#include "cloud/layout/document.hpp"
#include "cloud/layout/packing.hpp"
#include "cloud/layout/site.hpp"
#include "cloud/layout/table_shape.hpp"

namespace tessaray::cloud::layout {
namespace {

using nlohmann::json;

std::expected<json, std::string> lay_out(const json& boundary, const json& raw_params, const Cancel& cancel,
                                         const EngineSettings& s) {
  auto params = read_params(raw_params);
  if (!params) return std::unexpected(params.error());
  const Params& p = *params;
  auto plot = read_plot(boundary);
  if (!plot) return std::unexpected(plot.error());

  // Metres in the UTM zone of the plot's centre. Trackers are packed in a frame with the axes
  // swapped, so that their north-south columns are "rows" to the packer.
  const XY centre = plot->centre();
  // The centre is in degrees, longitude in x and latitude in y. The same projection later turns
  // the layout back into WGS 84, so it is kept until the document is written.
  const geo::UtmProjection utm(centre.x, centre.y);
  const double latitude = centre.y;
  auto shape = table_shape(p, latitude, s);
  if (!shape) return std::unexpected(shape.error());
  const bool swap = p.tracker;

  geo::Geos geos;
  auto site = build_site(geos, utm, *plot, p.perimeter_road_width, swap, s);
  if (!site) return std::unexpected(site.error());
  cancel.check();

  Plant plant;
  const BandIndex area(geos.polygons(site->buildable.get()));
  plant.tables = pack_tables(area, *shape, p.optimize_placement, cancel);
  const std::string what = p.tracker ? "tracker" : "table";
  if (plant.tables.empty())
    return std::unexpected(fmt::format("no {} fits inside the boundary after a {} m perimeter road", what,
                                       p.perimeter_road_width));

  const double total_mwp = static_cast<double>(plant.tables.size()) * shape->modules * p.module.wattage / 1e6;
  // Rounds to the nearest whole number of blocks, but at least one: 9.6 MWp in 4 MWp blocks is
  // 2.4, so 2, and 1 MWp still gets 1.
  const int blocks = std::max(1, static_cast<int>(std::lround(total_mwp / p.icr_block_mwp)));
  assign_blocks(plant.tables, blocks);
  // This removes tables and so shifts their positions. It must come before place_inverters, since
  // inverters refer to tables by position in plant.tables.
  auto icrs = place_icrs(geos, *site, plant.tables, blocks, *shape, s, cancel);
  if (!icrs) return std::unexpected(icrs.error());
  plant.icrs = std::move(*icrs);
  // Checked a second time, because on a small plot the ICR may displace the last tables.
  if (plant.tables.empty())
    return std::unexpected(fmt::format("no {} is left beside the inverter control room", what));

  // The side of a table where its inverter stands and its cables run: behind fixed tables (north of
  // them in the northern hemisphere, south in the southern), east of trackers.
  const bool southern = latitude < 0;
  const double back_sign = (!p.tracker && southern) ? -1.0 : 1.0;
  plant.central_inverters = place_inverters(geos, *site, plant, p, s, back_sign, cancel);
  route_cables(plant, p, back_sign, shape->gap_m, cancel);
  place_arresters(geos, *site, plant, p.la_radius, s, cancel);
  cancel.check();

  PlotFacts facts{plot->name, swap, southern, site->total_area_m2, site->buildable_area_m2, *shape};
  return layout_document(plant, facts, p, utm, s);
}

}  // namespace

std::expected<json, std::string> compute_plot(const json& boundary, const json& params,
                                              std::function<bool()> should_stop,
                                              const EngineSettings& settings) {
  const Cancel cancel(std::move(should_stop));
  try {
    return lay_out(boundary, params, cancel, settings);
  } catch (const Cancelled&) {
    // Passed on unchanged, so the caller can tell a requested stop from a plot that failed.
    throw;
  } catch (const geo::GeosError& e) {
    return std::unexpected(std::string("the plot's geometry could not be processed: ") + e.what());
  } catch (const std::exception& e) {
    return std::unexpected(std::string("the plot could not be laid out: ") + e.what());
  }
}

std::expected<json, std::string> compute_plot(const json& boundary, const json& params,
                                              const std::atomic<bool>& cancelled,
                                              const EngineSettings& settings) {
  // The flag is captured by reference and must live until the call returns. Relaxed order is
  // enough, as no other data is read on the strength of the flag.
  return compute_plot(
      boundary, params, [&cancelled] { return cancelled.load(std::memory_order_relaxed); }, settings);
}

}  // namespace tessaray::cloud::layout
