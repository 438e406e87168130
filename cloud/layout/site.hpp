// The plot as the engine sees it: the boundary record read and checked, projected to metres, and
// its buildable area (boundary inset by the perimeter road, minus the setbacks of its features).
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/geo/geos.hpp"
#include "cloud/geo/utm.hpp"
#include "cloud/layout/settings.hpp"

namespace tessaray::cloud::layout {

// A boundary record: WGS 84 longitude/latitude rings and polylines.
struct PlotInput {
  std::string name;
  geo::Ring coords;
  std::vector<geo::Ring> obstacles, water_obstacles, line_obstructions;
  geo::XY centre() const;  // mean of the boundary's vertices (lon, lat)
};

std::expected<PlotInput, std::string> read_plot(const nlohmann::json& boundary);

struct Site {
  geo::Geom boundary;   // frame metres
  geo::Geom buildable;  // frame metres, possibly a multipolygon
  geo::Prepared buildable_prepared;
  // Where an arrester mast may stand: the plot's own land with its roads, clear of the features'
  // setbacks (frame metres).
  geo::Geom mast_land;
  geo::Prepared mast_land_prepared;
  double total_area_m2 = 0;
  double buildable_area_m2 = 0;
};

// Projects the plot with `utm`, swapping the axes when `swap` (trackers), and derives the buildable
// area. Errors are for the user ("no buildable area is left ...").
std::expected<Site, std::string> build_site(const geo::Geos& geos, const geo::UtmProjection& utm,
                                            const PlotInput& plot, double perimeter_road_m, bool swap,
                                            const EngineSettings& settings);

}  // namespace tessaray::cloud::layout
