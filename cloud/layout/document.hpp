// The plot's layout result document: every record list with its aligned WGS 84 geometry list, and
// the plot's figures.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "cloud/geo/utm.hpp"
#include "cloud/layout/model.hpp"
#include "cloud/layout/params.hpp"
#include "cloud/layout/settings.hpp"
#include "cloud/layout/table_shape.hpp"

namespace tessaray::cloud::layout {

struct PlotFacts {
  std::string name;
  bool swap = false;  // frame axes swapped (trackers)
  bool southern = false;
  double total_area_m2 = 0;
  double buildable_area_m2 = 0;
  TableShape shape;
};

nlohmann::json layout_document(const Plant& plant, const PlotFacts& facts, const Params& params,
                               const geo::UtmProjection& utm, const EngineSettings& settings);

}  // namespace tessaray::cloud::layout
